// The page: opening a file (the picker, the file input, or a drop anywhere),
// told by what it holds; saving it, back into the file it came from where
// the browser can (web/files.js), else as a download; the unsaved mark, the
// question before work is dropped, and the recovery copy (web/recovery.js)
// and its offer when the page opens. The text area is web/editor.js's, an
// archive's list web/archive_view.js's; the conversions are the library's
// (web/codec.js), the archive the hog module's (web/archive.js), the text
// handling web/text.js.
(function () {
  'use strict';

  const T = globalThis.txbText;
  const ui = globalThis.txbUi;
  const editor = globalThis.txbEditor;
  const files = globalThis.txbFiles;
  const recovery = globalThis.txbRecovery;
  const view = globalThis.txbArchiveView;
  const { $ } = ui;

  // The WebAssembly module. Where it cannot start (WebAssembly turned off,
  // an old browser), the page says so and keeps what needs no module:
  // opening, editing and saving plain text.
  const moduleReady = (async () => globalThis.createTxbModule())();
  const codecReady = moduleReady.then((wasm) => globalThis.txbCodec(wasm));
  const hogReady = moduleReady.then((wasm) => globalThis.txbArchives(wasm));
  const missionsReady = moduleReady.then((wasm) => globalThis.txbMissions(wasm));
  const orNull = (promise) => promise.catch(() => null);
  const NO_MODULE =
    'The converter’s WebAssembly module did not start in this browser, so TXB files and HOG ' +
    'archives can’t be opened or saved here. Plain text still opens, and saves as text.';

  // The file in the text area, when no archive is open: its name (null for
  // a new text), the form it came in ('txb' or 'text'), where it is saved
  // (a place of web/files.js, or null), whether its work was last offered
  // for download, and its line breaks ('lf' for a text of lone line feeds,
  // which keeps them).
  let current = { name: null, came: 'text', place: null, offered: false, lineEnds: 'crlf' };

  // The document on screen: a new token each time another file, a new
  // archive or a restored copy takes the screen. A save holds the token of
  // the document it began for, and changes the page's state only while
  // that document is still the one on screen. What the alert said (or
  // asked) of the document before goes with it, not sooner: a question of
  // its save is answered null once that document has left the screen.
  let onScreen = {};
  function anotherDocument() {
    onScreen = {};
    ui.clearAlert();
  }

  // Above this, laying out the text holds the browser for a few seconds.
  const LARGE = 1 << 20;

  const noteChanges = (text, more = [], actions = []) =>
    ui.status([...more, ...T.changesOnRoundTrip(text).map(T.changeMessage)], actions);

  moduleReady.catch(() => ui.fail(NO_MODULE));

  // ---- Unsaved work, and the file's name -------------------------------------------

  const unsaved = () => (view.isOpen() ? view.unsaved() : editor.differs());

  // True when there is nothing unsaved to lose, or the user agrees to lose it.
  function mayDrop(what) {
    return !unsaved() || window.confirm(`There are unsaved changes. ${what} and lose them? Choose Cancel to keep editing.`);
  }

  window.addEventListener('beforeunload', (event) => {
    if (unsaved()) {
      event.preventDefault();
      event.returnValue = '';
    }
  });

  // The name shown in the bar and the title, the unsaved mark beside it,
  // and the empty state's words while nothing is open and nothing typed.
  // `dirty`: whether there is unsaved work, where the caller knows.
  function showState(dirty = unsaved()) {
    const fileName = view.isOpen() ? view.fileName() : current.name;
    const typed = fileName === null && !editor.isEmpty();
    const shown = fileName ?? (typed ? 'New text' : null);
    $('file-name').textContent = shown ?? 'Nothing open';
    $('unsaved').hidden = !dirty;
    // An unchanged archive has nothing to save (unless only a download of
    // it was offered, which may not have been kept).
    $('save-archive').disabled = view.isOpen() && !dirty && !view.offered();
    document.title = shown === null ? 'TXB converter' : `${dirty ? '*' : ''}${shown} — TXB converter`;
    $('empty-state').hidden = fileName !== null || typed;
  }

  // ---- The recovery copy ------------------------------------------------------------

  // What a recovery copy keeps now: the archive, or the text, or nothing
  // (where nothing is unsaved, and no download of it was only offered).
  function copyNow() {
    if (view.isOpen()) {
      return view.unsaved() || view.offered() ? view.copy() : null;
    }
    if (!editor.differs() && !current.offered) {
      return null;
    }
    const text = editor.value();
    return { form: current.came, name: current.name, place: current.place, text, offered: current.offered, lineEnds: current.lineEnds, size: text.length };
  }

  // Work changed: the copy follows once typing pauses.
  const changed = () => recovery.keepSoon(copyNow);

  editor.onEdit(() => {
    if ($('unsaved').hidden) {
      showState(true);
      ui.saveNote(''); // what it said of the last save is past
    }
    changed();
  });
  editor.onSettle(() => showState());
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden') {
      recovery.keepSoon(copyNow);
      recovery.keepNow();
    }
  });
  recovery.onUnavailable((reason) => ui.status([ui.sentence(reason)]));

  // "14:03 today", "14:03 yesterday", "14:03 on 21 December".
  function when(time) {
    const at = new Date(time);
    const clock = at.toLocaleTimeString('en-GB', { hour: '2-digit', minute: '2-digit' });
    const day = new Date(at).setHours(0, 0, 0, 0);
    const today = new Date().setHours(0, 0, 0, 0);
    const days = Math.round((today - day) / 86_400_000);
    return days === 0 ? `${clock} today` : days === 1 ? `${clock} yesterday` : `${clock} on ${at.toLocaleDateString('en-GB', { day: 'numeric', month: 'long' })}`;
  }

  // Offers the copies that closed tabs left, newest first, one at a time.
  async function offerLeft() {
    const left = await recovery.left();
    const box = $('recovery');
    if (left.length === 0) {
      box.hidden = true;
      box.replaceChildren();
      return;
    }
    const copy = left[0];
    const name = copy.name ?? 'a new text';
    const lines = [
      `Unsaved work on ${name} from ${when(copy.savedAt)} was kept after the page closed.` +
        (copy.offered ? ' It was last offered for download: if that download arrived, you can discard this copy.' : ''),
      ...(copy.mayBeLive ? ['It may be the work of a tab of the page that is still open, which could not say so.'] : []),
      'The copy is kept on this computer, in this browser only.',
    ];
    box.hidden = false;
    ui.tell(box, [lines.join(' ')], [
      { label: 'Restore', run: () => restore(copy) },
      {
        label: 'Discard',
        run: async () => {
          await recovery.drop(copy);
          await offerLeft();
        },
      },
    ]);
  }

  async function restore(copy) {
    if (!mayDrop(`Restore the work on ${copy.name ?? 'a new text'}`)) {
      return;
    }
    if (copy.form === 'archive') {
      const hog = await orNull(hogReady);
      if (hog === null) {
        ui.fail(`The archive can’t be restored here: ${NO_MODULE}`);
        return;
      }
      anotherDocument();
      current = { name: null, came: 'text', place: null, offered: false, lineEnds: 'crlf' };
      await view.restore(copy, hog);
      ui.status([`Restored the unsaved work on ${copy.name ?? 'a new archive'}: save it with “Save archive”.`]);
    } else {
      view.close();
      anotherDocument();
      current = { name: copy.name, came: copy.form, place: copy.place ?? null, offered: copy.offered, lineEnds: copy.lineEnds ?? 'crlf' };
      editor.show(copy.text, copy.name ? `Text of ${copy.name}` : 'Text', { unsaved: true });
      noteChanges(copy.text, [`Restored the unsaved work on ${copy.name ?? 'a new text'}.`]);
    }
    showState();
    // The restored work's copy is written before the one it came from goes.
    recovery.keepSoon(copyNow);
    await recovery.keepNow();
    if (recovery.kept()) {
      await recovery.drop(copy);
    }
    await offerLeft();
    // The Restore button is gone: the focus goes to the work restored.
    (view.isOpen() ? $('entries') : $('text')).focus();
  }

  // ---- Opening ----------------------------------------------------------------

  // Opens `file`; a mission file, while an archive is open, is checked
  // against it instead, unless it is to be edited `asText`.
  async function open(file, place = null, notOpened = 0, { asText = false } = {}) {
    const missions = await orNull(missionsReady);
    if (!asText && view.isOpen() && missions?.gameOf(file.name) != null) {
      await view.checkMission(file, missions, place);
      return;
    }
    if (!mayDrop(`Open ${file.name}`)) {
      return;
    }
    if (file.size > LARGE) {
      // Laying out a long text holds the browser for a moment (about a
      // second for a text of a MiB): say so first.
      ui.status([`${file.name} is large (${(file.size / 2 ** 20).toFixed(1)} MiB): opening it takes a few seconds.`]);
      await ui.painted();
    }
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch {
      ui.status([]);
      ui.fail(`Can't read ${file.name}.`);
      return;
    }
    const also =
      notOpened > 0
        ? [`${notOpened + 1} files were dropped: ${file.name} is open, the other ${notOpened === 1 ? 'one was' : `${notOpened} were`} not opened, as the page opens one file at a time.`]
        : [];
    const [codec, hog] = [await orNull(codecReady), await orNull(hogReady)];
    const lib = codec && hog && { holds: codec.holds, isArchive: hog.isArchive, readText: codec.readText };
    await openAs(file.name, bytes, T.whatFileHolds(bytes, file.name, lib), also, place);
  }

  // Opens `bytes`, the file `fileName`, as `holds` tells (whatFileHolds).
  async function openAs(fileName, bytes, holds, also = [], place = null) {
    const hog = await orNull(hogReady);
    if (holds.form === 'archive') {
      if (hog === null) {
        ui.status([]);
        ui.fail(`${fileName} is a HOG archive, which can’t be opened here: ${NO_MODULE}`);
        return;
      }
      anotherDocument();
      current = { name: null, came: 'text', place: null, offered: false, lineEnds: 'crlf' };
      await view.open(fileName, bytes, hog, also, place);
      // The work that was on screen is gone from it now, and so is its copy;
      // until here, a file refused kept both.
      recovery.forget();
      showState();
      return;
    }
    const foreign = hog && foreignKind(hog.read(bytes.subarray(0, 4))?.status);
    if (foreign) {
      ui.status([]);
      ui.fail(`${fileName} is ${foreign}, which this page does not open.`);
      return;
    }
    const byName = T.isTxbName(fileName) ? 'txb' : 'text';
    const anyway = (form) => () => {
      if (mayDrop(`Open ${fileName}`)) {
        ui.clearAlert();
        openAs(fileName, bytes, { form, encoding: 'latin-1' }, also, place);
      }
    };
    if (holds.form === 'binary') {
      ui.status([]);
      ui.fail(
        `${fileName} was not opened: it holds neither text nor TXB` +
          `${holds.looksLike ? ` (it looks like ${holds.looksLike})` : ', but binary data such as an image or a program'}.`,
        [{ label: 'Open anyway', run: anyway(byName) }]
      );
      return;
    }
    const notes = [...also];
    const actions = [];
    let text;
    let lineEnds = 'crlf';
    if (holds.form === 'txb') {
      const codec = await orNull(codecReady);
      if (codec === null) {
        ui.status([]);
        ui.fail(`${fileName} is a TXB file, which can’t be decoded here: ${NO_MODULE}`);
        return;
      }
      const decoded = codec.toText(bytes);
      if (decoded === null) {
        ui.status([]);
        ui.fail(`Not enough memory to open ${fileName}.`);
        return;
      }
      text = T.bytesToText(decoded, { fromTxb: true });
      if (holds.byContent) {
        notes.push(`${fileName} holds TXB, not plain text: it is shown decoded, and “Save as TXB” saves it as TXB again.`);
        actions.push({ label: 'Open as plain text instead', run: anyway('text') });
      }
    } else {
      // A UTF-8 or UTF-16 text becomes the bytes the programs make of it; one
      // with a character no byte can hold shows it, for the author to replace.
      const encoding = holds.encoding ?? 'latin-1';
      const asRead = encoding === 'latin-1' ? null : (await orNull(codecReady))?.readText(bytes);
      text = asRead?.bytes ? T.bytesToText(asRead.bytes) : T.bytesToText(bytes, { encoding });
      lineEnds = T.lineEndsOf(asRead?.bytes ?? bytes);
      if (holds.form === 'empty') {
        notes.push(`${fileName} is empty.`);
      }
      if (holds.byContent) {
        notes.push(`${fileName} is named as a TXB file but holds plain text: it is shown as it is, not decoded.`);
        actions.push({ label: 'Decode it anyway', run: anyway('txb') });
      }
      const read = {
        'utf-8': `${fileName} is read as UTF-8.`,
        'utf-8-bom': `${fileName} is read as UTF-8; its byte-order mark is dropped.`,
        'utf-16le': `${fileName} is read as UTF-16 (little-endian); its byte-order mark is dropped.`,
        'utf-16be': `${fileName} is read as UTF-16 (big-endian); its byte-order mark is dropped.`,
      }[holds.encoding];
      if (read) {
        notes.push(`${read} “Save as text” saves it in Latin-1, one byte per character.`);
      }
    }
    view.close();
    anotherDocument();
    const came = holds.form === 'txb' ? 'txb' : holds.form === 'empty' ? byName : 'text';
    // A file read in another encoding is not saved back over itself unasked.
    const keepsPlace = holds.encoding === undefined || holds.encoding === 'latin-1';
    current = { name: fileName, came, place: keepsPlace ? place : null, offered: false, lineEnds };
    editor.show(text, `Text of ${fileName}`);
    recovery.forget();
    showState();
    noteChanges(text, notes, actions);
  }

  function foreignKind(status) {
    return status === 'movie_library'
      ? 'a Descent 2 movie library (DMVL), not a HOG archive'
      : status === 'hog2'
        ? 'a Descent 3 archive (HOG2), not a HOG archive'
        : null;
  }

  // ---- Saving -----------------------------------------------------------------

  const downloadWords = {
    archive: 'move it over the mission’s archive',
    file: 'move it over the file you opened',
    entry: 'move it where you need it',
  };

  // Delivers `bytes`, the file `name`, into `place` (null: a new file, asked
  // for), or as a download where the browser saves no file. `kind` says
  // what it is ('archive', 'file' or 'entry'); `doc`, the document it was
  // made from (onScreen when the save began). Once the bytes are on the
  // disk, or a download is offered, calls `then(place)` with the place
  // written (null for a download), if that document is still on screen;
  // when nothing was saved, says why and what to do, and the work stays
  // unsaved. What became of it is said in the bar above the text, which
  // stays on screen: where another document took the screen meanwhile, the
  // words are of the file the save was for, and the document on screen is
  // left as it is.
  async function deliver(bytes, { name, place, kind, then, doc = onScreen }) {
    const size = ui.bytesWord(bytes.length);
    const here = () => doc === onScreen;
    const since = () => (here() ? '' : ' The page shows another file now, which this save left as it is.');
    const offer = () => {
      files.download(bytes, name);
      if (here()) {
        then(null);
      }
      ui.saveNote(`Offered ${name} for download (${size}). Your browser puts it in its downloads folder: ${downloadWords[kind]}.${since()}`);
    };
    if (!files.savesInPlace()) {
      offer();
      return;
    }
    const why = () =>
      ui.saveNote(`The browser asks for your leave to write to ${place.name}: the page saves your work into the file you opened.`);
    // An entry is never written over the archive it is in.
    const notInto = kind === 'entry' && here() ? view.place() : null;
    let done = place ? await files.writeInto(place, bytes, { why }) : await files.saveAs(name, bytes, { notInto });
    // Where the work is, when nothing was written: on screen, or only in
    // this save, which Save as… and Download can still deliver.
    const workIs = () => (here() ? 'your work is still here, unsaved' : 'the work it held is no longer open, as another file took its place');
    if (done.changed) {
      const answer = await ui.ask(
        `${place.name} was changed by another program since the page opened it. Overwrite it with your work, save elsewhere, or cancel?`,
        [
          { label: 'Overwrite', value: 'overwrite' },
          { label: 'Save as…', value: 'elsewhere' },
          { label: 'Cancel', value: 'cancel' },
        ]
      );
      if (answer === 'cancel' || answer === null) {
        const why = answer === null ? 'the question went unanswered, so ' : '';
        ui.saveNote(`Not saved: ${why}${place.name} is as the other program left it, and ${workIs()}.`);
        return;
      }
      done = answer === 'overwrite' ? await files.writeInto(place, bytes, { overwrite: true, why }) : await files.saveAs(name, bytes, { notInto });
    }
    const again = { name, place: null, kind, then, doc };
    if (done.cancelled) {
      ui.saveNote(`Not saved: no file was chosen.${since()}`);
    } else if (done.failed) {
      let copy = '';
      if (here()) {
        recovery.keepSoon(copyNow);
        await recovery.keepNow();
        copy = recovery.kept() ? ', and a recovery copy is kept' : '';
      }
      // The leave asked for, if it was, is not given: said in the alert.
      ui.saveNote(`${name} was not saved.`);
      const left = here()
        ? `Your work is still here, unsaved${copy}.`
        : 'The work it held is no longer open, as another file took its place: Save as… or Download still keeps it.';
      ui.fail(`${name} was not saved: ${ui.sentence(done.failed)} ${left}`, [
        { label: 'Save as…', run: () => (ui.clearAlert(), deliver(bytes, again)) },
        { label: 'Download', run: () => (ui.clearAlert(), offer()) },
      ]);
    } else if (here()) {
      ui.clearAlert();
      then(done.saved);
      ui.saveNote(`Saved ${done.saved.name} (${size}).`);
    } else {
      ui.saveNote(`Saved ${done.saved.name} (${size}), as it was when the save began.${since()}`);
    }
  }

  // The copy after a save: gone once the work is on the disk, unless more
  // was typed meanwhile; kept, and marked so, where a download was only
  // offered.
  function keepAfterSave(place) {
    if (place !== null && copyNow() === null) {
      recovery.forget();
    } else {
      recovery.keepSoon(copyNow);
      recovery.keepNow();
    }
    showState();
  }

  // Saves the text area as 'txb' or 'text'.
  async function save(as) {
    const doc = onScreen;
    const text = editor.value();
    // An entry's text keeps its entry's line breaks; the file's, its own.
    const converted = T.textToBytes(text, { lineEnds: view.isOpen() ? view.lineEnds() : current.lineEnds });
    if (converted.refused) {
      editor.showRefusals();
      return;
    }
    let bytes = converted.bytes;
    if (as === 'txb') {
      const codec = await orNull(codecReady);
      if (codec === null) {
        ui.fail(`Not saved as TXB: ${NO_MODULE}`);
        return;
      }
      bytes = codec.toTxb(converted.bytes);
      if (bytes === null) {
        ui.fail('Not enough memory to save this text as TXB.');
        return;
      }
    }
    ui.clearAlert();
    const entry = view.currentEntry();
    if (entry !== null) {
      // An entry's text, as a file of its own: the archive is not saved by it.
      const name = T.savedName(entry.name, entry.came, as);
      await deliver(bytes, { name, place: null, kind: 'entry', then: () => noteChanges(text), doc });
      return;
    }
    // Into the file it came from, in the form it came in; else where asked.
    const name = T.savedName(current.name, current.came, as);
    const place = as === current.came ? current.place : null;
    await deliver(bytes, {
      name,
      place,
      kind: 'file',
      doc,
      then: (written) => {
        editor.markSaved(text);
        current.offered = written === null;
        if (written !== null) {
          // Later saves go here, in this form.
          current = { ...current, name: written.name, came: as, place: written };
          $('text-label').textContent = `Text of ${written.name}`;
        }
        keepAfterSave(written);
        noteChanges(text);
      },
    });
  }

  async function saveArchive() {
    const doc = onScreen;
    if (!view.unsaved() && !view.offered()) {
      ui.status(['Nothing to save: the archive has not changed since it was opened or saved.']);
      return;
    }
    const snapshot = await view.bytesToSave();
    if (snapshot === null) {
      return;
    }
    await deliver(snapshot.bytes, {
      doc,
      name: view.fileName(),
      place: view.place(),
      kind: 'archive',
      then: (written) => {
        view.saved(snapshot, written);
        keepAfterSave(written);
      },
    });
  }

  // Ctrl+S (⌘S): the form the file came in.
  function saveAsCame() {
    return view.isOpen() ? saveArchive() : save(current.came);
  }

  view.init({
    showState,
    noteChanges,
    changed,
    deliver,
    codec: () => codecReady,
    openFile: (file, place) => open(file, place, 0, { asText: true }),
  });

  // A new, empty archive, in place of what is open.
  async function newArchive() {
    const hog = await orNull(hogReady);
    if (hog === null) {
      ui.fail(`A new archive can’t be made here: ${NO_MODULE}`);
      return;
    }
    if (!mayDrop('Start a new archive')) {
      return;
    }
    anotherDocument();
    current = { name: null, came: 'text', place: null, offered: false, lineEnds: 'crlf' };
    view.create(hog);
    recovery.forget();
    showState();
  }
  $('new-archive').addEventListener('click', ui.run('making a new archive', newArchive));

  // ---- Events -------------------------------------------------------------------------

  const openInput = $('open');
  // Where the browser has the picker, "Open…" uses it, so that the file
  // can be saved back into; the file input stays for other browsers (and
  // for whatever hands it a file directly).
  async function pick(event) {
    if (!files.savesInPlace()) {
      return;
    }
    event.preventDefault();
    let chosen;
    try {
      chosen = await files.pickToOpen();
    } catch (error) {
      ui.fail(ui.sentence(`The file could not be opened: ${error?.message || error}`));
      return;
    }
    if (chosen) {
      await open(chosen.file, chosen.place);
    }
  }
  // Registered as they are: the browser opens its own chooser from this
  // click only while the handler returns at once, and pick says its own
  // failures.
  openInput.addEventListener('click', pick);
  document.querySelector('label[for="open"]').addEventListener('click', pick);
  openInput.addEventListener(
    'change',
    ui.run('opening the file', () => {
      const file = openInput.files[0];
      // So that choosing the same file again opens it again.
      openInput.value = '';
      return file ? open(file) : undefined;
    })
  );
  // One save at a time: a second waits for the first to end, and then
  // saves what is there by then, into the file as the first left it.
  let saving = Promise.resolve();
  const oneAtATime =
    (action) =>
    (...args) =>
      (saving = saving.catch(() => {}).then(() => action(...args)));
  $('save-txb').addEventListener('click', ui.run('saving as TXB', oneAtATime(() => save('txb'))));
  $('save-text').addEventListener('click', ui.run('saving as text', oneAtATime(() => save('text'))));
  $('save-archive').addEventListener('click', ui.run('saving the archive', oneAtATime(saveArchive)));

  const saveKey = ui.run('saving', oneAtATime(saveAsCame));
  document.addEventListener('keydown', (event) => {
    if ((event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && event.key.toLowerCase() === 's') {
      event.preventDefault();
      saveKey();
    }
  });

  // A file dropped anywhere on the page is opened, with its handle where
  // the browser gives one.
  let dragDepth = 0;
  const carriesFiles = (event) => [...(event.dataTransfer?.types ?? [])].includes('Files');
  document.addEventListener('dragenter', (event) => {
    if (carriesFiles(event)) {
      dragDepth++;
      document.body.classList.add('dragging');
    }
  });
  document.addEventListener('dragleave', () => {
    dragDepth = Math.max(0, dragDepth - 1);
    if (dragDepth === 0) {
      document.body.classList.remove('dragging');
    }
  });
  document.addEventListener('dragover', (event) => {
    if (carriesFiles(event)) {
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
    }
  });
  // Files dropped onto an open archive's list are added to it; else the
  // first is opened. A mission file among them is checked against the
  // archive open by then.
  const dropped = ui.run('opening the files dropped', async (transfer, ontoArchive) => {
    const all = await files.dropped(transfer);
    const missions = await orNull(missionsReady);
    const isMission = (d) => missions?.gameOf(d.file.name) != null;
    const mission = all.find(isMission);
    const others = all.filter((d) => !isMission(d));
    if (ontoArchive && view.isOpen()) {
      await view.addFiles(others.map((d) => d.file));
    } else if (others.length > 0) {
      await open(others[0].file, others[0].place, others.length - 1);
    }
    if (mission) {
      await open(mission.file, mission.place);
    }
  });
  document.addEventListener('drop', (event) => {
    dragDepth = 0;
    document.body.classList.remove('dragging');
    if ((event.dataTransfer?.files?.length ?? 0) === 0) {
      return;
    }
    event.preventDefault();
    dropped(event.dataTransfer, event.target instanceof Node && $('archive').contains(event.target));
  });

  showState();
  offerLeft();
})();
