// Where a file comes from and where it goes. Where the browser has the
// File System Access API (Chromium's browsers: Chrome, Edge, Opera), a file
// is opened through the system's picker or dropped with its handle, and
// saved back into that very file: the browser writes a new file and swaps
// it in when the write is closed, so the file is never half written. A file
// opened without a handle, or saved in another form, is saved where the
// user says in the save picker. Where the browser has no such API, a save
// is a download, which the page can offer but never see arrive.
//
// A place the page saves to is { handle, name, size, lastModified }: the
// file's handle, and its size and time as the page last read or wrote it,
// to tell whether another program has changed it since.
(function (scope) {
  'use strict';

  const pickers = () => typeof scope.showOpenFilePicker === 'function' && typeof scope.showSaveFilePicker === 'function';

  const TYPES = [
    {
      description: 'TXB, text, HOG and mission files',
      accept: { 'application/octet-stream': ['.txb', '.ctb', '.tex', '.txt', '.msg', '.hog', '.msn', '.mn2'] },
    },
  ];

  const placeOf = (handle, file) => ({ handle, name: handle.name, size: file.size, lastModified: file.lastModified });
  const reasonOf = (error) => (error && error.message ? error.message : String(error));
  const cancelled = (error) => error && error.name === 'AbortError';

  // The file the user picks to open, with its place: { file, place }, or
  // null when the picker was closed without a choice.
  async function pickToOpen() {
    try {
      const [handle] = await scope.showOpenFilePicker({ types: TYPES });
      const file = await handle.getFile();
      return { file, place: placeOf(handle, file) };
    } catch (error) {
      if (cancelled(error)) {
        return null;
      }
      throw error;
    }
  }

  // The files of a drop, each { file, place } (place null where the
  // browser gives no handle). Called while the drop event is dispatched:
  // the handles can be asked for only then.
  function dropped(transfer) {
    const files = [...(transfer?.files ?? [])];
    const items = [...(transfer?.items ?? [])].filter((item) => item.kind === 'file');
    const asked = items.map((item) =>
      typeof item.getAsFileSystemHandle === 'function' ? item.getAsFileSystemHandle().catch(() => null) : Promise.resolve(null)
    );
    return Promise.all(asked).then((handles) =>
      files.map((file, i) => {
        const handle = handles[i];
        return { file, place: handle && handle.kind === 'file' ? placeOf(handle, file) : null };
      })
    );
  }

  // Leave to write `place`, asked for where the browser needs it, with
  // `why` said first: true once given.
  async function leaveToWrite(place, why) {
    const mode = { mode: 'readwrite' };
    if (typeof place.handle.queryPermission !== 'function' || (await place.handle.queryPermission(mode)) === 'granted') {
      return true;
    }
    why();
    return typeof place.handle.requestPermission === 'function' && (await place.handle.requestPermission(mode)) === 'granted';
  }

  // Writes `bytes` into `place`:
  //   { saved: place as written } once the browser has closed the write,
  //   { changed: true } where another program changed the file since the
  //     page last read or wrote it (nothing written; `overwrite` skips the
  //     check),
  //   { failed: reason } otherwise.
  async function writeInto(place, bytes, { overwrite = false, why = () => {} } = {}) {
    try {
      if (!(await leaveToWrite(place, why))) {
        return { failed: `the browser was not given leave to write to ${place.name}` };
      }
      if (!overwrite) {
        const now = await place.handle.getFile();
        if (now.size !== place.size || (place.lastModified !== null && now.lastModified !== place.lastModified)) {
          return { changed: true };
        }
      }
      const writable = await place.handle.createWritable();
      try {
        await writable.write(bytes);
      } catch (error) {
        await writable.abort().catch(() => {});
        throw error;
      }
      await writable.close();
      // Written once the close is done: the file's new time, asked after,
      // may not come, and then only the size is checked next time.
      const written = await place.handle.getFile().catch(() => null);
      return { saved: written ? placeOf(place.handle, written) : { handle: place.handle, name: place.handle.name, size: bytes.length, lastModified: null } };
    } catch (error) {
      return { failed: reasonOf(error) };
    }
  }

  // Asks where to save `bytes`, suggesting `name`, and writes them there:
  // as writeInto, or { cancelled: true }. A file that is `notInto` (the
  // archive open in the page, for one of its entries) is refused before a
  // byte is written.
  async function saveAs(name, bytes, { notInto = null } = {}) {
    let handle;
    try {
      handle = await scope.showSaveFilePicker({ suggestedName: name, types: TYPES });
    } catch (error) {
      return cancelled(error) ? { cancelled: true } : { failed: reasonOf(error) };
    }
    if (notInto?.handle && (await handle.isSameEntry(notInto.handle).catch(() => false))) {
      return { failed: `${handle.name} is the archive open in the page, which this would write over` };
    }
    return writeInto({ handle, name: handle.name, size: 0, lastModified: 0 }, bytes, { overwrite: true });
  }

  // Offers `bytes` as a download called `name`.
  function download(bytes, name) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  scope.txbFiles = {
    // Whether this browser saves into files (else saves are downloads).
    savesInPlace: pickers,
    pickToOpen,
    dropped,
    writeInto,
    saveAs,
    download,
  };
})(globalThis);
