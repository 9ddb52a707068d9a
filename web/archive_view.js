// The archive view: a HOG archive open as the list of its entries, each of
// which opens in the text area; extracting, replacing, removing and adding
// entries, and the bytes of the archive with every edit, for the page to
// save. Its state is the archive open, if one is.
(function (scope) {
  'use strict';

  const T = scope.txbText;
  const ui = scope.txbUi;
  const editor = scope.txbEditor;
  const { $ } = ui;
  const archiveBox = $('archive');
  const entryList = $('entries');

  // What the page does for the view: say what the page shows, deliver bytes
  // to a file, hand out the libraries.
  let page = null;

  // The archive open, if one is: its name and place, its bytes, the hog
  // module, its entries (each with its name field, name, offsets, size,
  // data: null while it is the archive's own, and whether it was edited),
  // where it is damaged, the entry in the text area and its kind, how many
  // changes are unsaved, the number of the last change (a save says which
  // it wrote), and the notes to show with every entry.
  let archive = null;
  let counts = [];

  const kindOf = (entryName) => (T.isTxbName(entryName) ? 'TXB' : /\.(tex|txt|msg)$/i.test(entryName) ? 'text' : 'other');
  const kindWords = { TXB: 'TXB text', text: 'text', other: 'not text' };
  const dataOf = (e) => e.data ?? archive.bytes.subarray(e.dataOffset, e.dataOffset + e.size);

  const damageWords = {
    header_cut_short: 'the file ends inside an entry’s header',
    size_past_end: 'an entry’s size runs past the end of the file',
    name_without_nul: 'an entry’s name field holds no NUL',
    bad_name: 'an entry’s name holds a control character or a path separator',
  };

  function show(fileName, hog, bytes, entries, { damage = null, why = null, place = null, also = [], changes = 0 } = {}) {
    archive = { fileName, place, bytes, hog, entries, damage, why, current: -1, kind: null, changes, version: 0, also, offered: false };
    archiveBox.hidden = false;
    $('save-archive').hidden = false;
    // The text's saves save the entry, as a file of its own: said so.
    $('save-txb').textContent = 'Save entry as TXB…';
    $('save-text').textContent = 'Save entry as text…';
    $('archive-heading').textContent = `Entries of ${fileName}`;
    editor.show('', 'Text of the chosen entry');
    editor.setEnabled(false);
    refreshList();
  }

  // Opens `bytes`, the archive `fileName`, with the hog module `hog`.
  async function open(fileName, bytes, hog, also, place) {
    const index = hog.read(bytes);
    if (index === null) {
      ui.status([]);
      ui.fail(`Not enough memory to open ${fileName}.`);
      return false;
    }
    show(
      fileName,
      hog,
      bytes,
      index.entries.map((e) => ({ ...e, data: null, edited: false })),
      { damage: index.status === 'ok' ? null : index.damage, why: damageWords[index.status] ?? 'it cannot be read', place, also }
    );
    if (archive.entries.length > 0) {
      entryList.selectedIndex = 0;
      await choose(0);
    } else {
      ui.status([...also, ...archiveNotes()]);
    }
    if (archive.damage) {
      ui.fail(damageMessage());
    }
    return true;
  }

  // Brings back an archive from a recovery copy, still unsaved.
  async function restore(copy, hog) {
    show(copy.name, hog, copy.bytes, copy.entries, { damage: copy.damage, why: copy.why, place: copy.place, changes: Math.max(1, copy.changes) });
    archive.offered = copy.offered;
    if (copy.current >= 0) {
      entryList.selectedIndex = copy.current;
      await choose(copy.current);
      if (copy.text !== null) {
        editor.show(copy.text, $('text-label').textContent, { unsaved: true });
      }
    }
    refreshList();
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

  function close() {
    archive = null;
    archiveBox.hidden = true;
    $('save-archive').hidden = true;
    $('save-txb').textContent = 'Save as TXB';
    $('save-text').textContent = 'Save as text';
    entryList.replaceChildren();
    editor.setEnabled(true);
  }

  // How many entries share each entry's name, without regard to case, as
  // the hog module counts them (all once, should memory run out).
  const nameCounts = () => archive.hog.nameCounts(archive.entries.map((e) => e.field)) ?? archive.entries.map(() => 1);

  // The entry in the text area is edited as soon as its text differs.
  const isEdited = (e, i) => e.edited || (i === archive.current && editor.differs());

  function optionText(e, i) {
    const size = e.data ? e.data.length : e.size;
    const marks = [kindWords[kindOf(e.name)], `${size} bytes`];
    if (counts[i] > 1) {
      marks.push(counts[i] === 2 ? 'name held twice' : `name held ${counts[i]} times`);
    }
    if (isEdited(e, i)) {
      marks.push('edited');
    }
    return `${e.name} — ${marks.join(', ')}`;
  }

  function refreshList() {
    const selected = entryList.selectedIndex;
    counts = nameCounts();
    entryList.replaceChildren(
      ...archive.entries.map((e, i) => {
        const option = document.createElement('option');
        option.textContent = optionText(e, i);
        return option;
      })
    );
    entryList.selectedIndex = Math.min(selected, archive.entries.length - 1);
    page.showState();
  }

  // Marks the entry in the text area edited, or not, once an edit settles.
  function markCurrent() {
    const option = archive && archive.current >= 0 ? entryList.options[archive.current] : null;
    if (option) {
      const text = optionText(archive.entries[archive.current], archive.current);
      if (option.textContent !== text) {
        option.textContent = text;
      }
    }
  }

  // One more change, not saved yet.
  function changedOnce() {
    archive.changes++;
    archive.version++;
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

  function dosNotes() {
    const odd = archive.entries.filter((e) => !archive.hog.isDosName(e.name)).map((e) => `“${T.visible(e.name)}”`);
    return odd.length > 0 ? [`Not DOS 8.3 names, which the original game will not find: ${odd.join(', ')}.`] : [];
  }

  // Keeps an edit of the text area as the data of the entry it shows. False
  // when the text holds a character no byte can hold: then it is not kept.
  async function keepEdit() {
    if (archive === null || archive.current < 0 || !editor.differs()) {
      return true;
    }
    const converted = T.textToBytes(editor.value());
    if (converted.refused) {
      editor.showRefusals();
      return false;
    }
    const data = archive.kind === 'TXB' ? (await page.codec()).toTxb(converted.bytes) : converted.bytes;
    if (data === null) {
      ui.fail('Not enough memory to keep this edit.');
      return false;
    }
    const e = archive.entries[archive.current];
    e.data = data;
    e.edited = true;
    changedOnce();
    editor.markSaved();
    refreshList();
    return true;
  }

  async function choose(index) {
    if (!(await keepEdit())) {
      entryList.selectedIndex = archive.current;
      return;
    }
    // A question waits for its answer whatever entry is chosen.
    if (!ui.asking()) {
      ui.tell(ui.alertBox, archive.damage ? [damageMessage()] : []);
    }
    archive.current = index;
    const e = archive.entries[index];
    archive.kind = kindOf(e.name);
    const notes = [...archive.also, ...archiveNotes(), ...dosNotes()];
    if (archive.kind === 'other') {
      editor.show('', `${e.name} is not text: extract it, replace it or remove it`);
      editor.setEnabled(false);
      page.showState();
      ui.status(notes);
      return;
    }
    let bytes = dataOf(e);
    if (archive.kind === 'TXB') {
      bytes = (await page.codec()).toText(bytes);
      if (bytes === null) {
        ui.fail(`Not enough memory to open ${e.name}.`);
        return;
      }
    }
    const text = T.bytesToText(bytes, { fromTxb: archive.kind === 'TXB' });
    editor.setEnabled(true);
    editor.show(text, `Text of ${e.name} in ${archive.fileName}`);
    page.showState();
    page.noteChanges(text, notes);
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
      await page.deliver(dataOf(e), { name: e.name, place: null, kind: 'entry', then: (place, message) => ui.status([message]) });
    }
  }

  // A file chosen through one of the page's hidden file inputs; null once
  // the picker is closed without one.
  function chooseFile(input) {
    return new Promise((done) => {
      input.value = '';
      input.onchange = () => done(input.files[0] ?? null);
      input.oncancel = () => done(null);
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
      changedOnce();
      refreshList();
      archive.current = -1; // what the text area showed is gone
      await choose(archive.entries.indexOf(e));
      page.changed();
    }
  }

  async function remove() {
    const i = entryList.selectedIndex;
    if (archive === null || i < 0 || !(await keepEdit())) {
      return;
    }
    archive.entries.splice(i, 1);
    changedOnce();
    archive.current = -1;
    refreshList();
    if (archive.entries.length > 0) {
      entryList.selectedIndex = Math.min(i, archive.entries.length - 1);
      await choose(entryList.selectedIndex);
    } else {
      editor.show('', 'Text of the chosen entry');
      editor.setEnabled(false);
      page.showState();
    }
    entryList.focus();
    page.changed();
  }

  async function add() {
    if (archive === null || !(await keepEdit())) {
      return;
    }
    const file = await chooseFile($('add-file'));
    if (!file) {
      return;
    }
    const hog = archive.hog;
    const check = hog.checkName(file.name);
    if (check !== 'ok') {
      ui.fail(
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
    changedOnce();
    archive.current = -1;
    refreshList();
    entryList.selectedIndex = at;
    await choose(at);
    page.changed();
  }

  // The archive with every edit, to save: its bytes, and what they were
  // made of (the change they go up to, and each entry with its name field
  // and data as written), for `saved`. Null (and why, said) where it can't.
  async function bytesToSave() {
    if (!(await keepEdit())) {
      return null;
    }
    if (archive.damage) {
      ui.fail(damageMessage());
      return null;
    }
    const made = { version: archive.version, entries: archive.entries.slice(), fields: archive.entries.map((e) => e.field), data: archive.entries.map((e) => e.data) };
    const bytes = archive.hog.write(archive.entries.map((e) => ({ field: e.field, data: dataOf(e) })));
    if (bytes === null) {
      ui.fail('Not enough memory to save the archive.');
      return null;
    }
    return { bytes, made };
  }

  // The archive `made` was saved as `bytes` (into `place`, or offered for
  // download when `place` is null). Its entries lie in those bytes now, and
  // those that are still as written are no longer edited; whatever changed
  // while it was written (an edit, an entry added, removed or renamed)
  // stays unsaved, for the next save.
  function saved({ bytes, made }, place) {
    archive.offered = place === null;
    if (place !== null) {
      archive.place = place;
      archive.fileName = place.name;
      $('archive-heading').textContent = `Entries of ${place.name}`;
    }
    archive.changes = archive.version - made.version;
    const index = archive.hog.read(bytes);
    if (index !== null && index.entries.length === made.entries.length) {
      made.entries.forEach((e, i) => {
        const written = index.entries[i];
        const same = e.data === made.data[i] && e.field === made.fields[i];
        if (e.data === null || same) {
          // Its bytes are read from the new archive from now on.
          Object.assign(e, { offset: written.offset, dataOffset: written.dataOffset, size: written.size, data: same ? null : e.data });
        }
        e.edited = !same;
      });
      archive.bytes = bytes;
    } else if (archive.changes === 0) {
      archive.entries.forEach((e) => (e.edited = false));
    }
    refreshList();
  }

  // What a recovery copy keeps of the archive, or null.
  function copy() {
    if (archive === null) {
      return null;
    }
    const textEdited = archive.current >= 0 && editor.differs();
    return {
      form: 'archive',
      name: archive.fileName,
      place: archive.place,
      bytes: archive.bytes,
      entries: archive.entries,
      current: archive.current,
      text: textEdited ? editor.value() : null,
      damage: archive.damage,
      why: archive.why,
      changes: archive.changes,
      offered: archive.offered,
      size: archive.bytes.length + archive.entries.reduce((n, e) => n + (e.data ? e.data.length : 0), 0),
    };
  }

  entryList.addEventListener('change', ui.run('choosing an entry', () => choose(entryList.selectedIndex)));
  $('extract').addEventListener('click', ui.run('extracting the entry', extract));
  $('replace').addEventListener('click', ui.run('replacing the entry', replace));
  $('remove').addEventListener('click', ui.run('removing the entry', remove));
  $('add').addEventListener('click', ui.run('adding a file', add));
  editor.onSettle(markCurrent);

  scope.txbArchiveView = {
    init: (hooks) => (page = hooks),
    open,
    restore,
    close,
    keepEdit,
    bytesToSave,
    saved,
    copy,
    isOpen: () => archive !== null,
    // Whether the archive was last offered for download, not seen saved.
    offered: () => archive?.offered ?? false,
    fileName: () => archive?.fileName ?? null,
    place: () => archive?.place ?? null,
    unsaved: () => archive !== null && (archive.changes > 0 || (archive.current >= 0 && editor.differs())),
    // The entry in the text area, and the form it is kept in ('txb' or 'text').
    currentEntry: () => (archive && archive.current >= 0 ? { name: archive.entries[archive.current].name, came: archive.kind === 'TXB' ? 'txb' : 'text' } : null),
  };
})(globalThis);
