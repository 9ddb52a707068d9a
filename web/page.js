// The page: opening a file (the file input, or a drop anywhere), the text
// area, and saving as TXB or as text; a HOG archive opens as a list of its
// entries, each of which opens in the text area, and can be extracted,
// replaced or removed, and the archive saved with the edits. The
// conversions are the library's (web/codec.js), the archive the hog
// module's (web/archive.js), the text handling web/text.js.
(function () {
  'use strict';

  const { isTxbName, baseName, bytesToText, textToBytes, changesOnRoundTrip, refusalMessage, changeMessage } =
    globalThis.txbText;
  const moduleReady = globalThis.createTxbModule();
  const codecReady = moduleReady.then((wasm) => globalThis.txbCodec(wasm));
  const hogReady = moduleReady.then((wasm) => globalThis.txbArchives(wasm));

  const $ = (id) => document.getElementById(id);
  const openInput = $('open');
  const textArea = $('text');
  const textLabel = $('text-label');
  const alertBox = $('alert');
  const statusBox = $('status');
  const archiveBox = $('archive');
  const entryList = $('entries');
  const saveButtons = [$('save-txb'), $('save-text')];
  let name = 'untitled';
  // The text as it was opened or last saved, to tell an unsaved edit.
  let savedText = '';

  // The archive open, if one is: its name, its bytes, its entries (each
  // with its name field, name, size, data: null while it is the
  // archive's own, and whether it was edited), where it is damaged, the
  // entry in the text area and its kind, and how many changes are unsaved.
  let archive = null;

  // The game's limit on entries.
  const GAME_ENTRY_LIMIT = 250;

  function tell(box, lines) {
    box.replaceChildren();
    if (lines.length === 1) {
      box.append(document.createElement('p'));
      box.firstChild.textContent = lines[0];
    } else if (lines.length > 1) {
      const list = document.createElement('ul');
      for (const line of lines) {
        const item = document.createElement('li');
        item.textContent = line;
        list.append(item);
      }
      box.append(list);
    }
  }

  const fail = (message) => tell(alertBox, [message]);
  const noteChanges = (text, more = []) => tell(statusBox, [...more, ...changesOnRoundTrip(text).map(changeMessage)]);
  // Resolves once what the page shows now has been painted.
  const painted = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done)));

  // ---- What an entry holds --------------------------------------------------

  const kindOf = (entryName) => (isTxbName(entryName) ? 'TXB' : /\.(tex|txt|msg)$/i.test(entryName) ? 'text' : 'other');
  const kindWords = { TXB: 'TXB text', text: 'text', other: 'not text' };
  const dataOf = (e) => e.data ?? archive.bytes.subarray(e.offset + 17, e.offset + 17 + e.size);

  // ---- Unsaved work -------------------------------------------------------

  function unsaved() {
    return textArea.value !== savedText || (archive !== null && archive.changes > 0);
  }

  // True when there is nothing unsaved to lose, or the user agrees to lose it.
  function mayDrop(what) {
    return !unsaved() || window.confirm(`There are unsaved changes. ${what} and lose them?`);
  }

  window.addEventListener('beforeunload', (event) => {
    if (unsaved()) {
      event.preventDefault();
      event.returnValue = '';
    }
  });

  // ---- Opening ----------------------------------------------------------------

  function showText(text, label) {
    textArea.value = text;
    savedText = text;
    textLabel.textContent = label;
  }

  function setTextEnabled(enabled) {
    textArea.disabled = !enabled;
    saveButtons.forEach((b) => (b.disabled = !enabled));
  }

  async function open(file) {
    if (!mayDrop(`Open ${file.name}`)) {
      return;
    }
    tell(alertBox, []);
    // Laying out a long text holds the browser for a moment (about a second
    // for a text of a MiB): say so first.
    tell(statusBox, [`Opening ${file.name}…`]);
    await painted();
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch {
      tell(statusBox, []);
      fail(`Can't read ${file.name}.`);
      return;
    }
    if (globalThis.txbIsArchive(bytes)) {
      await openArchive(file.name, bytes);
      return;
    }
    const foreign = foreignKind((await hogReady).read(bytes.subarray(0, 4))?.status);
    if (foreign !== null) {
      tell(statusBox, []);
      fail(`${file.name} is ${foreign}, which this page does not open.`);
      return;
    }
    const fromTxb = isTxbName(file.name);
    if (fromTxb) {
      bytes = (await codecReady).toText(bytes);
      if (bytes === null) {
        tell(statusBox, []);
        fail(`Not enough memory to open ${file.name}.`);
        return;
      }
    }
    closeArchive();
    name = baseName(file.name);
    const text = bytesToText(bytes, { fromTxb });
    showText(text, `Text of ${file.name}`);
    noteChanges(text);
  }

  function foreignKind(status) {
    return status === 'movie_library'
      ? 'a Descent 2 movie library (DMVL), not a HOG archive'
      : status === 'hog2'
        ? 'a Descent 3 archive (HOG2), not a HOG archive'
        : null;
  }

  // ---- An archive -------------------------------------------------------------

  const damageWords = {
    header_cut_short: 'the file ends inside an entry’s header',
    size_past_end: 'an entry’s size runs past the end of the file',
    name_without_nul: 'an entry’s name field holds no NUL',
    bad_name: 'an entry’s name holds a control character or a path separator',
  };

  async function openArchive(fileName, bytes) {
    const hog = await hogReady;
    const index = hog.read(bytes);
    if (index === null) {
      tell(statusBox, []);
      fail(`Not enough memory to open ${fileName}.`);
      return;
    }
    archive = {
      fileName,
      bytes,
      entries: index.entries.map((e) => ({ ...e, data: null, edited: false })),
      damage: index.status === 'ok' ? null : index.damage,
      why: damageWords[index.status] ?? 'it cannot be read',
      current: -1,
      kind: null,
      changes: 0,
    };
    name = baseName(fileName);
    archiveBox.hidden = false;
    $('archive-heading').textContent = `Entries of ${fileName}`;
    showText('', 'Text of the chosen entry');
    setTextEnabled(false);
    refreshList();
    if (archive.entries.length > 0) {
      entryList.selectedIndex = 0;
      choose(0);
    } else {
      tell(statusBox, archiveNotes());
    }
    if (archive.damage) {
      fail(damageMessage());
    }
  }

  function damageMessage() {
    const d = archive.damage;
    const named = d.name && /^[\x20-\x7e\xa0-\xff]*$/.test(d.name) ? ` (entry “${d.name}”)` : '';
    return (
      `${archive.fileName} is damaged at byte ${d.offset}${named}: ${archive.why}. ` +
      'The entries before the damage are listed and can be extracted; the archive cannot be saved, ' +
      'since that would lose what lies past the damage.'
    );
  }

  function closeArchive() {
    archive = null;
    archiveBox.hidden = true;
    entryList.replaceChildren();
    setTextEnabled(true);
  }

  // How many entries share each entry's name, without regard to case.
  function nameCounts() {
    const key = globalThis.txbNameKey;
    const seen = new Map();
    for (const e of archive.entries) {
      seen.set(key(e.name), (seen.get(key(e.name)) ?? 0) + 1);
    }
    return archive.entries.map((e) => seen.get(key(e.name)));
  }

  let counts = [];

  function refreshList() {
    const selected = entryList.selectedIndex;
    counts = nameCounts();
    entryList.replaceChildren(
      ...archive.entries.map((e, i) => {
        const option = document.createElement('option');
        const size = e.data ? e.data.length : e.size;
        const marks = [kindWords[kindOf(e.name)], `${size} bytes`];
        if (counts[i] > 1) {
          marks.push('name held twice');
        }
        if (e.edited) {
          marks.push('edited');
        }
        option.textContent = `${e.name} — ${marks.join(', ')}`;
        return option;
      })
    );
    entryList.selectedIndex = Math.min(selected, archive.entries.length - 1);
  }

  function archiveNotes() {
    const notes = [];
    if (archive.entries.length > GAME_ENTRY_LIMIT) {
      notes.push(`The archive holds ${archive.entries.length} entries; the original game loads no more than 250.`);
    }
    const twice = archive.entries.filter((e, i) => counts[i] > 1).map((e) => e.name);
    if (twice.length > 0) {
      notes.push(
        `Names held more than once: ${[...new Set(twice.map((n) => n.toUpperCase()))].join(', ')}. ` +
          'Which of them the game uses is not known; the program txbhog uses the first.'
      );
    }
    return notes;
  }

  async function dosNotes() {
    const hog = await hogReady;
    const odd = archive.entries.filter((e) => !hog.isDosName(e.name)).map((e) => `“${e.name}”`);
    return odd.length > 0 ? [`Not DOS 8.3 names, which the original game will not find: ${odd.join(', ')}.`] : [];
  }

  // Keeps an edit of the text area as the data of the entry it shows. False
  // when the text holds a character no byte can hold: then it is not kept.
  async function keepEdit() {
    if (archive === null || archive.current < 0 || textArea.value === savedText) {
      return true;
    }
    const converted = textToBytes(textArea.value);
    if (converted.refused) {
      fail(refusalMessage(converted.refused));
      return false;
    }
    const data = archive.kind === 'TXB' ? (await codecReady).toTxb(converted.bytes) : converted.bytes;
    if (data === null) {
      fail('Not enough memory to keep this edit.');
      return false;
    }
    const e = archive.entries[archive.current];
    e.data = data;
    e.edited = true;
    archive.changes++;
    savedText = textArea.value;
    refreshList();
    return true;
  }

  async function choose(index) {
    if (!(await keepEdit())) {
      entryList.selectedIndex = archive.current;
      return;
    }
    tell(alertBox, archive.damage ? [damageMessage()] : []);
    archive.current = index;
    const e = archive.entries[index];
    archive.kind = kindOf(e.name);
    const notes = [...archiveNotes(), ...(await dosNotes())];
    if (archive.kind === 'other') {
      showText('', `${e.name} is not text: extract it, replace it or remove it`);
      setTextEnabled(false);
      tell(statusBox, notes);
      return;
    }
    let bytes = dataOf(e);
    if (archive.kind === 'TXB') {
      bytes = (await codecReady).toText(bytes);
      if (bytes === null) {
        fail(`Not enough memory to open ${e.name}.`);
        return;
      }
    }
    const text = bytesToText(bytes, { fromTxb: archive.kind === 'TXB' });
    setTextEnabled(true);
    showText(text, `Text of ${e.name} in ${archive.fileName}`);
    name = baseName(e.name);
    noteChanges(text, notes);
  }

  function currentEntry() {
    const i = entryList.selectedIndex;
    return archive !== null && i >= 0 ? archive.entries[i] : null;
  }

  async function extract() {
    if (!(await keepEdit())) {
      return;
    }
    const e = currentEntry();
    if (e) {
      download(dataOf(e), e.name);
    }
  }

  // A file chosen through one of the page's hidden file inputs.
  function chooseFile(input) {
    return new Promise((done) => {
      input.value = '';
      input.onchange = () => done(input.files[0] ?? null);
      input.click();
    });
  }

  async function replace() {
    const e = currentEntry();
    if (!e || !(await keepEdit())) {
      return;
    }
    const file = await chooseFile($('replace-file'));
    if (file) {
      e.data = new Uint8Array(await file.arrayBuffer());
      e.edited = true;
      archive.changes++;
      refreshList();
      archive.current = -1; // what the text area showed is gone
      await choose(archive.entries.indexOf(e));
    }
  }

  async function remove() {
    const i = entryList.selectedIndex;
    if (archive === null || i < 0 || !(await keepEdit())) {
      return;
    }
    archive.entries.splice(i, 1);
    archive.changes++;
    archive.current = -1;
    refreshList();
    if (archive.entries.length > 0) {
      entryList.selectedIndex = Math.min(i, archive.entries.length - 1);
      await choose(entryList.selectedIndex);
    } else {
      showText('', 'Text of the chosen entry');
      setTextEnabled(false);
    }
    entryList.focus();
  }

  async function add() {
    if (archive === null || !(await keepEdit())) {
      return;
    }
    const file = await chooseFile($('add-file'));
    if (!file) {
      return;
    }
    const hog = await hogReady;
    const check = hog.checkName(file.name);
    if (check !== 'ok') {
      fail(
        `“${file.name}” cannot be an entry’s name: a name has 1 to 12 characters, each one byte, ` +
          'with no control character, no path separator and none of : * ? " < > |. Rename the file, then add it.'
      );
      return;
    }
    const data = new Uint8Array(await file.arrayBuffer());
    // As txbhog puts a file in: it replaces the first entry of that name,
    // keeping the name as stored, or is added at the end.
    const key = globalThis.txbNameKey;
    let at = archive.entries.findIndex((e) => key(e.name) === key(file.name));
    if (at < 0) {
      archive.entries.push({ field: hog.nameField(file.name), name: file.name, size: data.length, data, edited: true });
      at = archive.entries.length - 1;
    } else {
      Object.assign(archive.entries[at], { data, edited: true });
    }
    archive.changes++;
    archive.current = -1;
    refreshList();
    entryList.selectedIndex = at;
    await choose(at);
  }

  async function saveArchive() {
    if (!(await keepEdit())) {
      return;
    }
    if (archive.damage) {
      fail(damageMessage());
      return;
    }
    const bytes = (await hogReady).write(archive.entries.map((e) => ({ field: e.field, data: dataOf(e) })));
    if (bytes === null) {
      fail('Not enough memory to save the archive.');
      return;
    }
    download(bytes, archive.fileName);
    archive.changes = 0;
  }

  // ---- Saving -----------------------------------------------------------------

  // Offers `bytes` as a download called `fileName`.
  function download(bytes, fileName) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  async function save(asTxb) {
    const text = textArea.value;
    const converted = textToBytes(text);
    if (converted.refused) {
      fail(refusalMessage(converted.refused));
      return;
    }
    tell(alertBox, []);
    noteChanges(text);
    if (!asTxb) {
      download(converted.bytes, `${name}.txt`);
    } else {
      const txb = (await codecReady).toTxb(converted.bytes);
      if (txb === null) {
        fail('Not enough memory to save this text as TXB.');
        return;
      }
      download(txb, `${name}.txb`);
    }
    if (archive === null) {
      savedText = text;
    }
  }

  openInput.addEventListener('change', () => {
    if (openInput.files.length > 0) {
      open(openInput.files[0]);
    }
  });
  $('save-txb').addEventListener('click', () => save(true));
  $('save-text').addEventListener('click', () => save(false));
  entryList.addEventListener('change', () => choose(entryList.selectedIndex));
  $('extract').addEventListener('click', extract);
  $('replace').addEventListener('click', replace);
  $('remove').addEventListener('click', remove);
  $('add').addEventListener('click', add);
  $('save-archive').addEventListener('click', saveArchive);

  // A file dropped anywhere on the page is opened.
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
  document.addEventListener('drop', (event) => {
    dragDepth = 0;
    document.body.classList.remove('dragging');
    const file = event.dataTransfer?.files?.[0];
    if (file) {
      event.preventDefault();
      open(file);
    }
  });
})();
