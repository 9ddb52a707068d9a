// The page: opening a file (the file input, or a drop anywhere), told by
// what it holds; the text area, with its caret indicator, its unsaved mark
// and the characters it cannot save; saving as TXB or as text. A HOG archive
// opens as a list of its entries, each of which opens in the text area, and
// can be extracted, replaced or removed, and the archive saved with the
// edits. The conversions are the library's (web/codec.js), the archive the
// hog module's (web/archive.js), the text handling web/text.js.
(function () {
  'use strict';

  const T = globalThis.txbText;

  // The WebAssembly module. Where it cannot start (WebAssembly turned off,
  // an old browser), the page says so and keeps what needs no module:
  // opening, editing and saving plain text.
  const moduleReady = (async () => globalThis.createTxbModule())();
  const codecReady = moduleReady.then((wasm) => globalThis.txbCodec(wasm));
  const hogReady = moduleReady.then((wasm) => globalThis.txbArchives(wasm));
  const orNull = (promise) => promise.catch(() => null);
  const NO_MODULE =
    'The converter’s WebAssembly module did not start in this browser, so TXB files and HOG ' +
    'archives can’t be opened or saved here. Plain text still opens, and saves as text.';

  const $ = (id) => document.getElementById(id);
  const openInput = $('open');
  const textArea = $('text');
  const textLabel = $('text-label');
  const alertBox = $('alert');
  const statusBox = $('status');
  const archiveBox = $('archive');
  const entryList = $('entries');
  const saveButtons = [$('save-txb'), $('save-text')];

  // The file in the text area: its name (null for a new text) and the form
  // it came in, 'txb' or 'text'.
  let current = { name: null, came: 'text' };
  // The text as it was opened or last saved, to tell an unsaved edit.
  let savedText = '';

  // The archive open, if one is: its name, its bytes, its entries (each
  // with its name field, name, size, data: null while it is the
  // archive's own, and whether it was edited), where it is damaged, the
  // entry in the text area and its kind, and how many changes are unsaved.
  let archive = null;

  // Above this, laying out the text holds the browser for a few seconds.
  const LARGE = 1 << 20;

  // ---- Telling the user ---------------------------------------------------------

  // Shows `lines` in `box` (one paragraph, or a list), then `actions`: a
  // button each, { label, run }.
  function tell(box, lines, actions = []) {
    box.replaceChildren();
    if (lines.length === 1) {
      box.append(paragraph(lines[0]));
    } else if (lines.length > 1) {
      const list = document.createElement('ul');
      for (const line of lines) {
        const item = document.createElement('li');
        item.textContent = line;
        list.append(item);
      }
      box.append(list);
    }
    if (actions.length > 0) {
      const bar = document.createElement('div');
      bar.className = 'bar';
      bar.append(...actions.map(({ label, run }) => button(label, run)));
      box.append(bar);
    }
  }

  function paragraph(text) {
    const p = document.createElement('p');
    p.textContent = text;
    return p;
  }

  function button(label, run) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = label;
    b.addEventListener('click', run);
    return b;
  }

  const fail = (message, actions) => tell(alertBox, [message], actions);
  const noteChanges = (text, more = [], actions = []) =>
    tell(statusBox, [...more, ...T.changesOnRoundTrip(text).map(T.changeMessage)], actions);
  // Resolves once what the page shows now has been painted.
  const painted = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done)));
  const bytesWord = (n) => `${n.toLocaleString('en')} ${n === 1 ? 'byte' : 'bytes'}`;

  moduleReady.catch(() => fail(NO_MODULE));

  // ---- What an entry holds --------------------------------------------------

  const kindOf = (entryName) => (T.isTxbName(entryName) ? 'TXB' : /\.(tex|txt|msg)$/i.test(entryName) ? 'text' : 'other');
  const kindWords = { TXB: 'TXB text', text: 'text', other: 'not text' };
  const dataOf = (e) => e.data ?? archive.bytes.subarray(e.dataOffset, e.dataOffset + e.size);

  // ---- Unsaved work, and the file's name -------------------------------------------

  function unsaved() {
    return textArea.value !== savedText || (archive !== null && archive.changes > 0);
  }

  // True when there is nothing unsaved to lose, or the user agrees to lose it.
  function mayDrop(what) {
    return (
      !unsaved() ||
      window.confirm(`There are unsaved changes. ${what} and lose them? Choose Cancel to keep editing.`)
    );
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
    const fileName = archive !== null ? archive.fileName : current.name;
    const typed = fileName === null && textArea.value !== '';
    const shown = fileName ?? (typed ? 'New text' : null);
    $('file-name').textContent = shown ?? 'Nothing open';
    $('unsaved').hidden = !dirty;
    document.title = shown === null ? 'TXB converter' : `${dirty ? '*' : ''}${shown} — TXB converter`;
    $('empty-state').hidden = fileName !== null || typed;
  }

  // ---- The caret, and the text's state as typed ------------------------------------------
  //
  // Reading a text area's value after an edit costs the browser time in
  // the text's length (a few milliseconds for a MiB), so a key does not:
  // an edit shows the unsaved mark at once, and the caret's place, and
  // whether the text is back as saved, are worked out on the next frame,
  // or once typing pauses in a long text.
  const LONG_TEXT = 1 << 17;
  const PAUSE = 150;
  let knownLength = 0;
  let settleTimer = 0;
  let settleFrame = 0;

  function textChanged() {
    if ($('unsaved').hidden) {
      showState(true);
    }
    queueCaret();
  }

  function queueCaret() {
    clearTimeout(settleTimer);
    cancelAnimationFrame(settleFrame);
    if (knownLength > LONG_TEXT) {
      settleTimer = setTimeout(settle, PAUSE);
    } else {
      settleFrame = requestAnimationFrame(settle);
    }
  }

  function settle() {
    const text = textArea.value;
    knownLength = text.length;
    // With a selection, where it starts: the place messages name.
    const { selectionStart: from, selectionEnd: to } = textArea;
    const at = T.placeAt(text, from);
    const selected = to > from ? ` (${[...text.slice(from, to)].length} selected)` : '';
    $('caret').textContent = `Line ${at.line}, column ${at.column}${selected}`;
    showState();
  }

  // Selects `from` to `to` in the text area, and scrolls it into view.
  function select(from, to) {
    textArea.focus();
    textArea.setSelectionRange(from, to);
    const lineHeight = parseFloat(getComputedStyle(textArea).lineHeight);
    const { line } = T.placeAt(textArea.value, from);
    const top = (line - 1) * lineHeight;
    if (top < textArea.scrollTop || top + lineHeight > textArea.scrollTop + textArea.clientHeight) {
      textArea.scrollTop = Math.max(0, top - textArea.clientHeight / 2);
    }
    // Across: where the line's text up to the selection ends, in the font's width.
    const lineStart = textArea.value.lastIndexOf('\n', from - 1) + 1;
    const left = measure(textArea.value.slice(lineStart, from));
    if (left < textArea.scrollLeft || left > textArea.scrollLeft + textArea.clientWidth - 40) {
      textArea.scrollLeft = Math.max(0, left - textArea.clientWidth / 2);
    }
    queueCaret();
  }

  let ruler = null;
  function measure(text) {
    ruler ??= document.createElement('canvas').getContext('2d');
    const style = getComputedStyle(textArea);
    ruler.font = `${style.fontSize} ${style.fontFamily}`;
    const tab = ' '.repeat(parseInt(style.tabSize, 10) || 8);
    return ruler.measureText(text.replace(/\t/g, tab)).width;
  }

  // Types `text` over the selection as the user would, so that undo takes
  // it back; false where the browser has no such command.
  function typeOver(text) {
    return text === '' ? document.execCommand('delete') : document.execCommand('insertText', false, text);
  }

  // ---- Opening ----------------------------------------------------------------

  function showText(text, label) {
    textArea.value = text;
    savedText = text;
    knownLength = text.length;
    textLabel.textContent = label;
    textArea.setSelectionRange(0, 0);
    textArea.scrollTop = 0;
    textArea.scrollLeft = 0;
    queueCaret();
    showState();
  }

  function setTextEnabled(enabled) {
    textArea.disabled = !enabled;
    saveButtons.forEach((b) => (b.disabled = !enabled));
  }

  async function open(file, notOpened = 0) {
    if (!mayDrop(`Open ${file.name}`)) {
      return;
    }
    tell(alertBox, []);
    if (file.size > LARGE) {
      // Laying out a long text holds the browser for a moment (about a
      // second for a text of a MiB): say so first.
      tell(statusBox, [`${file.name} is large (${(file.size / 2 ** 20).toFixed(1)} MiB): opening it takes a few seconds.`]);
      await painted();
    }
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch {
      tell(statusBox, []);
      fail(`Can't read ${file.name}.`);
      return;
    }
    const also =
      notOpened > 0
        ? [`${notOpened + 1} files were dropped: ${file.name} is open, the other ${notOpened === 1 ? 'one was' : `${notOpened} were`} not opened, as the page opens one file at a time.`]
        : [];
    const [codec, hog] = [await orNull(codecReady), await orNull(hogReady)];
    const lib = codec && hog && { holds: codec.holds, isArchive: hog.isArchive };
    await openAs(file.name, bytes, T.whatFileHolds(bytes, file.name, lib), also);
  }

  // Opens `bytes`, the file `fileName`, as `holds` tells (whatFileHolds).
  async function openAs(fileName, bytes, holds, also = []) {
    const hog = await orNull(hogReady);
    if (holds.form === 'archive') {
      if (hog === null) {
        tell(statusBox, []);
        fail(`${fileName} is a HOG archive, which can’t be opened here: ${NO_MODULE}`);
        return;
      }
      await openArchive(fileName, bytes, hog, also);
      return;
    }
    const foreign = hog && foreignKind(hog.read(bytes.subarray(0, 4))?.status);
    if (foreign) {
      tell(statusBox, []);
      fail(`${fileName} is ${foreign}, which this page does not open.`);
      return;
    }
    const byName = T.isTxbName(fileName) ? 'txb' : 'text';
    const anyway = (form) => () => {
      if (mayDrop(`Open ${fileName}`)) {
        tell(alertBox, []);
        openAs(fileName, bytes, { form, encoding: 'latin-1' }, also);
      }
    };
    if (holds.form === 'binary') {
      tell(statusBox, []);
      fail(
        `${fileName} was not opened: it holds neither text nor TXB` +
          `${holds.looksLike ? ` (it looks like ${holds.looksLike})` : ', but binary data such as an image or a program'}.`,
        [{ label: 'Open anyway', run: anyway(byName) }]
      );
      return;
    }
    const notes = [...also];
    const actions = [];
    let text;
    if (holds.form === 'txb') {
      const codec = await orNull(codecReady);
      if (codec === null) {
        tell(statusBox, []);
        fail(`${fileName} is a TXB file, which can’t be decoded here: ${NO_MODULE}`);
        return;
      }
      const decoded = codec.toText(bytes);
      if (decoded === null) {
        tell(statusBox, []);
        fail(`Not enough memory to open ${fileName}.`);
        return;
      }
      text = T.bytesToText(decoded, { fromTxb: true });
      if (holds.byContent) {
        notes.push(`${fileName} holds TXB, not plain text: it is shown decoded, and “Save as TXB” saves it as TXB again.`);
        actions.push({ label: 'Open as plain text instead', run: anyway('text') });
      }
    } else {
      text = T.bytesToText(bytes, { encoding: holds.encoding ?? 'latin-1' });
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
    closeArchive();
    current = { name: fileName, came: holds.form === 'txb' ? 'txb' : holds.form === 'empty' ? byName : 'text' };
    showText(text, `Text of ${fileName}`);
    noteChanges(text, notes, actions);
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

  async function openArchive(fileName, bytes, hog, also) {
    const index = hog.read(bytes);
    if (index === null) {
      tell(statusBox, []);
      fail(`Not enough memory to open ${fileName}.`);
      return;
    }
    archive = {
      fileName,
      bytes,
      hog,
      entries: index.entries.map((e) => ({ ...e, data: null, edited: false })),
      damage: index.status === 'ok' ? null : index.damage,
      why: damageWords[index.status] ?? 'it cannot be read',
      current: -1,
      kind: null,
      changes: 0,
      also,
    };
    current = { name: null, came: 'text' };
    archiveBox.hidden = false;
    $('save-archive').hidden = false;
    $('archive-heading').textContent = `Entries of ${fileName}`;
    showText('', 'Text of the chosen entry');
    setTextEnabled(false);
    refreshList();
    if (archive.entries.length > 0) {
      entryList.selectedIndex = 0;
      await choose(0);
    } else {
      tell(statusBox, [...also, ...archiveNotes()]);
    }
    if (archive.damage) {
      fail(damageMessage());
    }
  }

  function damageMessage() {
    const d = archive.damage;
    const named = d.name ? ` (entry “${T.visible(d.name)}”)` : '';
    return (
      `${archive.fileName} is damaged at byte ${d.offset}${named}: ${archive.why}. ` +
      'The entries before the damage are listed and can be extracted; the archive cannot be saved, ' +
      'since that would lose what lies past the damage.'
    );
  }

  function closeArchive() {
    archive = null;
    archiveBox.hidden = true;
    $('save-archive').hidden = true;
    entryList.replaceChildren();
    setTextEnabled(true);
  }

  // How many entries share each entry's name, without regard to case, as
  // the hog module counts them (all once, should memory run out).
  const nameCounts = () => archive.hog.nameCounts(archive.entries.map((e) => e.field)) ?? archive.entries.map(() => 1);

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
          marks.push(counts[i] === 2 ? 'name held twice' : `name held ${counts[i]} times`);
        }
        if (e.edited) {
          marks.push('edited');
        }
        option.textContent = `${e.name} — ${marks.join(', ')}`;
        return option;
      })
    );
    entryList.selectedIndex = Math.min(selected, archive.entries.length - 1);
    showState();
  }

  function archiveNotes() {
    const notes = [];
    if (archive.entries.length > archive.hog.entryLimit) {
      notes.push(`The archive holds ${archive.entries.length} entries; the original game loads no more than ${archive.hog.entryLimit}.`);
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
    const odd = archive.entries.filter((e) => !hog.isDosName(e.name)).map((e) => `“${T.visible(e.name)}”`);
    return odd.length > 0 ? [`Not DOS 8.3 names, which the original game will not find: ${odd.join(', ')}.`] : [];
  }

  // Keeps an edit of the text area as the data of the entry it shows. False
  // when the text holds a character no byte can hold: then it is not kept.
  async function keepEdit() {
    if (archive === null || archive.current < 0 || textArea.value === savedText) {
      return true;
    }
    const converted = T.textToBytes(textArea.value);
    if (converted.refused) {
      showRefusals();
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
    const notes = [...archive.also, ...archiveNotes(), ...(await dosNotes())];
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
    const text = T.bytesToText(bytes, { fromTxb: archive.kind === 'TXB' });
    setTextEnabled(true);
    showText(text, `Text of ${e.name} in ${archive.fileName}`);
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
        `“${T.visible(file.name)}” cannot be an entry’s name: a name has 1 to 12 characters, each one byte, ` +
          'with no control character, no path separator and none of : * ? " < > |. Rename the file, then add it.'
      );
      return;
    }
    const data = new Uint8Array(await file.arrayBuffer());
    // As txbhog puts a file in: it replaces the first entry of that name,
    // keeping the name as stored, or is added at the end.
    let at = archive.entries.findIndex((e) => hog.sameName(e.name, file.name));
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
    showState();
    tell(statusBox, [`Saved ${archive.fileName} (${bytesWord(bytes.length)}).`]);
  }

  // ---- Characters no byte can hold ---------------------------------------------------

  // Lists every kind of character in the text that no byte can hold, each
  // a button that finds it, with the ASCII replacement where it helps.
  function showRefusals() {
    const found = T.refusals(textArea.value);
    alertBox.replaceChildren(paragraph(T.refusalHeading(found)));
    const list = document.createElement('ul');
    list.className = 'refusals';
    for (const refused of found) {
      const item = document.createElement('li');
      item.append(button(T.refusalEntry(refused), () => find(refused.character)));
      list.append(item);
    }
    alertBox.append(list);
    if (found.some((f) => f.stand !== null)) {
      const bar = document.createElement('div');
      bar.className = 'bar';
      bar.append(button('Replace typographic characters with ASCII', replaceTypographic));
      alertBox.append(bar);
    }
  }

  // Selects the first `character` in the text, or the next one where one
  // is selected already.
  function find(character) {
    const text = textArea.value;
    const selected = text.slice(textArea.selectionStart, textArea.selectionEnd) === character;
    let at = text.indexOf(character, selected ? textArea.selectionEnd : 0);
    if (at < 0) {
      at = text.indexOf(character);
    }
    if (at < 0) {
      tell(statusBox, [`${T.named(character.codePointAt(0))} is no longer in the text.`]);
      return;
    }
    select(at, at + character.length);
  }

  function replaceTypographic() {
    const before = textArea.value;
    const done = T.replaceTypographic(before);
    if (done.replaced.length > 0) {
      // Only the span that changes is typed over, as one step of undo.
      const tail = before.length - done.to;
      textArea.focus();
      textArea.setSelectionRange(done.from, done.to);
      if (!typeOver(done.text.slice(done.from, done.text.length - tail)) || textArea.value !== done.text) {
        textArea.value = done.text;
      }
      textArea.setSelectionRange(done.from, done.from);
    }
    const undo = done.replaced.length > 0 ? ' Ctrl+Z (⌘Z) takes it back.' : '';
    tell(statusBox, [T.replacementMessage(done.replaced) + undo]);
    if (T.textToBytes(textArea.value).refused) {
      showRefusals();
    } else {
      tell(alertBox, []);
    }
    textChanged();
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

  // Saves the text area as 'txb' or 'text'.
  async function save(as) {
    const text = textArea.value;
    const converted = T.textToBytes(text);
    if (converted.refused) {
      showRefusals();
      return;
    }
    let bytes = converted.bytes;
    if (as === 'txb') {
      const codec = await orNull(codecReady);
      if (codec === null) {
        fail(`Not saved as TXB: ${NO_MODULE}`);
        return;
      }
      bytes = codec.toTxb(converted.bytes);
      if (bytes === null) {
        fail('Not enough memory to save this text as TXB.');
        return;
      }
    }
    const fileName =
      archive !== null
        ? T.savedName(archive.entries[archive.current].name, archive.kind === 'TXB' ? 'txb' : 'text', as)
        : T.savedName(current.name, current.came, as);
    tell(alertBox, []);
    download(bytes, fileName);
    if (archive === null) {
      savedText = text;
      showState();
    }
    noteChanges(text, [`Saved ${fileName} (${bytesWord(bytes.length)}).`]);
  }

  // Ctrl+S (⌘S): the form the file came in.
  function saveAsCame() {
    if (archive !== null) {
      saveArchive();
    } else {
      save(current.came);
    }
  }

  // ---- Events -------------------------------------------------------------------------

  openInput.addEventListener('change', () => {
    const file = openInput.files[0];
    // So that choosing the same file again opens it again.
    openInput.value = '';
    if (file) {
      open(file);
    }
  });
  $('save-txb').addEventListener('click', () => save('txb'));
  $('save-text').addEventListener('click', () => save('text'));
  entryList.addEventListener('change', () => choose(entryList.selectedIndex));
  $('extract').addEventListener('click', extract);
  $('replace').addEventListener('click', replace);
  $('remove').addEventListener('click', remove);
  $('add').addEventListener('click', add);
  $('save-archive').addEventListener('click', saveArchive);

  textArea.addEventListener('input', textChanged);
  for (const type of ['keyup', 'pointerup', 'select', 'focus']) {
    textArea.addEventListener(type, queueCaret);
  }
  document.addEventListener('selectionchange', queueCaret);

  // Tab types a tab; Escape, then Tab, moves on, as in code editors.
  let tabMovesOn = false;
  textArea.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      tabMovesOn = true;
      return;
    }
    if (event.key === 'Tab' && !event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey && !tabMovesOn) {
      event.preventDefault();
      if (!typeOver('\t')) {
        const at = textArea.selectionStart;
        textArea.setRangeText('\t', at, textArea.selectionEnd, 'end');
        textChanged();
      }
    }
    if (event.key !== 'Shift') {
      tabMovesOn = false;
    }
  });
  textArea.addEventListener('blur', () => (tabMovesOn = false));

  document.addEventListener('keydown', (event) => {
    if ((event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && event.key.toLowerCase() === 's') {
      event.preventDefault();
      saveAsCame();
    }
  });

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
    const files = event.dataTransfer?.files;
    if (files && files.length > 0) {
      event.preventDefault();
      open(files[0], files.length - 1);
    }
  });

  showState();
})();
