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
  const missionBox = $('mission');

  // What the page does for the view: say what the page shows, deliver bytes
  // to a file, hand out the libraries.
  let page = null;

  // The archive open, if one is: its name and place, its bytes, the hog
  // module, its entries (each with its name field, name, offsets, size,
  // data: null while it is the archive's own, and whether it was edited),
  // where it is damaged, the entry in the text area and its kind, the
  // number of the last change and of the last one saved (a save says which
  // it wrote: what lies between is unsaved), and the notes to show with
  // every entry.
  let archive = null;
  let counts = [];

  const kindOf = (entryName) => (T.isTxbName(entryName) ? 'TXB' : /\.(tex|txt|msg)$/i.test(entryName) ? 'text' : 'other');
  const kindWords = { TXB: 'TXB text', text: 'text', other: 'not text' };
  const dataOf = (e) => e.data ?? archive.bytes.subarray(e.dataOffset, e.dataOffset + e.size);


  function show(fileName, hog, bytes, entries, { damage = null, why = null, place = null, also = [], changes = 0 } = {}) {
    archive = { fileName, place, bytes, hog, entries, damage, why, current: -1, kind: null, lineEnds: 'crlf', version: changes, savedVersion: 0, also, offered: false, mission: null };
    missionBox.hidden = true;
    archiveBox.hidden = false;
    $('save-archive').hidden = false;
    // The text's saves save the entry, as a file of its own: said so.
    $('save-txb').textContent = 'Save entry as TXB…';
    $('save-text').textContent = 'Save entry as text…';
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
      { damage: index.status === 'ok' ? null : index.damage, why: (index.status === 'ok' ? '' : hog.damageWords(index.status, index.damage.size)) || 'it cannot be read', place, also }
    );
    // The first entry that is text, if one is: not a level's bytes in an
    // empty text box.
    const first = archive.entries.findIndex((e) => kindOf(e.name) !== 'other');
    if (first >= 0) {
      entryList.selectedIndex = first;
      await choose(first);
    } else {
      entryList.selectedIndex = -1;
      ui.status([...also, ...archiveNotes()]);
    }
    if (archive.damage) {
      ui.fail(damageMessage());
    }
    return true;
  }

  // A new, empty archive, to add files to; saved where the author says.
  function create(hog) {
    show('new.hog', hog, hog.write([]), [], {});
    ui.status(['A new archive: add files to it, then save it with “Save archive”.']);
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
    missionBox.hidden = true;
    editor.setEnabled(true);
  }

  // How many entries share each entry's name, without regard to case, as
  // the hog module counts them (all once, should memory run out).
  const nameCounts = () => archive.hog.nameCounts(archive.entries.map((e) => e.field)) ?? archive.entries.map(() => 1);

  // The entry in the text area is edited as soon as its text differs.
  const isEdited = (e, i) => e.edited || (i === archive.current && editor.differs());

  function optionText(e, i) {
    // The marks first, so that a narrow list cuts the size, not them.
    const size = e.data ? e.data.length : e.size;
    const marks = [];
    if (isEdited(e, i)) {
      marks.push('edited');
    }
    if (counts[i] > 1) {
      marks.push(counts[i] === 2 ? 'name held twice' : `name held ${counts[i]} times`);
    }
    marks.push(kindWords[kindOf(e.name)], `${size} bytes`);
    return `${e.name} — ${marks.join(', ')}`;
  }

  // The heading: the archive's name, and how many entries it holds.
  function heading() {
    const n = archive.entries.length;
    $('archive-heading').textContent = `Entries of ${archive.fileName} (${n === 1 ? '1 entry' : `${n} entries`})`;
  }

  function refreshList() {
    heading();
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
    showMission();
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
    // Each as txbhog list warns of it.
    return archive.entries.filter((e) => !archive.hog.isDosName(e.name)).map((e) => `“${T.visible(e.name)}” is ${archive.hog.notDosWords}.`);
  }

  // Keeps an edit of the text area as the data of the entry it shows. False
  // when the text holds a character no byte can hold: then it is not kept.
  // `doing`: what waits for the edit to be kept, said where it is refused
  // ('saved', 'removed', 'extracted', ...; 'kept' for choosing another entry).
  async function keepEdit(doing = 'kept') {
    if (archive === null || archive.current < 0 || !editor.differs()) {
      return true;
    }
    const converted = T.textToBytes(editor.value(), { lineEnds: archive.lineEnds });
    if (converted.refused) {
      editor.showRefusals(doing);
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
      editor.show('', `${e.name} is not text: extract it, replace it, rename it or remove it`);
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
    // A text entry of lone line feeds keeps them.
    archive.lineEnds = archive.kind === 'TXB' ? 'crlf' : T.lineEndsOf(bytes);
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
      await page.deliver(dataOf(e), { name: e.name, place: null, kind: 'entry', then: () => {} });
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

  // The files chosen through a hidden file input that takes several; none
  // once the picker is closed without any.
  function chooseFiles(input) {
    return new Promise((done) => {
      input.value = '';
      input.onchange = () => done([...input.files]);
      input.oncancel = () => done([]);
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
      let data = new Uint8Array(await file.arrayBuffer());
      // Plain text into a .txb entry is refused, as txbhog put refuses it.
      const codec = await page.codec();
      if (archive.hog.refusesText(e.field, codec.holds(data, false).form)) {
        const encoded =
          (await ui.ask(
            `Not replaced yet: ${file.name} holds plain text, which the game would show scrambled in ${T.visible(e.name)}. Encode it as TXB, as txbhog enbrief would, or cancel?`,
            [
              { label: 'Encode as TXB', value: true },
              { label: 'Cancel', value: false },
            ]
          )) === true;
        const read = encoded ? codec.readText(data) : null;
        data = read?.bytes ? codec.toTxb(read.bytes) : null;
        if (data === null) {
          if (encoded) {
            ui.fail(`Not replaced: ${file.name} holds a character that no byte can hold; open it, replace the character, and save it as TXB.`);
          }
          return;
        }
      }
      e.data = data;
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
    if (archive === null || i < 0 || !(await keepEdit('removed'))) {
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

  // Why the plan refuses the `i`th of `files`, in words.
  function refusalWords(row, i, files) {
    const name = `“${T.visible(files[i].name)}”`;
    if (row.kind === 'refused_name') {
      return `${name} cannot be an entry’s name: it ${archive.hog.faultWords(row)}.`;
    }
    if (row.kind === 'refused_text') {
      return `${name} holds plain text, which the game would show scrambled in a .txb or .ctb entry: encode it as TXB, or give it a name ending in .tex, which the game reads as it is.`;
    }
    if (row.kind === 'refused_twice') {
      return `${name} has the name of “${T.visible(files[row.entry].name)}”, whatever the case: an archive holds each name once.`;
    }
    return null;
  }

  // Adds `files` (File objects) to the archive, or none of them, with why:
  // planned as txbhog put plans it (which entry each name meets, what is
  // refused, replaced and warned of), and every replacement and warning said.
  async function addFiles(files) {
    if (archive === null || files.length === 0 || !(await keepEdit('added'))) {
      return;
    }
    const codec = await page.codec();
    const data = await Promise.all(files.map(async (f) => new Uint8Array(await f.arrayBuffer())));
    const hog = archive.hog;
    const plan = hog.plan(
      archive.entries.map((e) => e.field),
      files.map((f, i) => ({ name: f.name, form: codec.holds(data[i], false).form }))
    );
    if (plan === null) {
      ui.fail('Not enough memory to add the files.');
      return;
    }
    if (plan.refused) {
      const said = plan.rows.map((r, i) => refusalWords(r, i, files)).filter((w) => w !== null);
      const onlyText = plan.rows.every((r) => r.kind === 'add' || r.kind === 'replace' || r.kind === 'refused_text');
      const encode = async () => {
        ui.clearAlert();
        const again = [];
        for (const [i, f] of files.entries()) {
          if (plan.rows[i].kind !== 'refused_text') {
            again.push(f);
            continue;
          }
          // By the text rule txbhog enbrief reads a text by.
          const read = codec.readText(data[i]);
          const txb = read?.bytes ? codec.toTxb(read.bytes) : null;
          if (txb === null) {
            ui.fail(`Nothing was added: “${T.visible(f.name)}” holds a character that no byte can hold; open it, replace the character, and save it as TXB.`);
            return;
          }
          again.push(new File([txb], f.name));
        }
        await addFiles(again);
      };
      const renaming = plan.rows.some((r) => r.kind === 'refused_name' || r.kind === 'refused_twice');
      const next = renaming ? ' Rename those files, then add them again.' : '';
      ui.fail(`Nothing was added. ${said.join(' ')}${next}`, onlyText ? [{ label: 'Encode as TXB', run: ui.run('encoding the files', encode) }] : []);
      return;
    }
    const notes = [];
    let at = -1;
    plan.rows.forEach((r, i) => {
      if (r.kind === 'replace') {
        const e = archive.entries[r.entry];
        notes.push(`${T.visible(e.name)} replaced: it held ${ui.bytesWord(e.data ? e.data.length : e.size)}.`);
        Object.assign(e, { data: data[i], edited: true });
        at = r.entry;
      } else {
        const end = r.field.indexOf(0);
        const name = String.fromCharCode(...r.field.subarray(0, end < 0 ? r.field.length : end));
        archive.entries.push({ field: r.field, name, size: data[i].length, data: data[i], edited: true });
        at = archive.entries.length - 1;
        if (r.notDos) {
          notes.push(`${T.visible(name)} is ${hog.notDosWords}.`);
        }
      }
    });
    if (plan.pastLimit) {
      notes.push(`The archive now holds ${plan.entriesAfter} entries, and the original game loads no more than ${hog.entryLimit}; other versions load more.`);
    }
    changedOnce();
    archive.current = -1;
    refreshList();
    entryList.selectedIndex = at;
    await choose(at);
    const added = plan.rows.filter((r) => r.kind === 'add').length;
    const replaced = plan.rows.length - added;
    const what = [added > 0 ? `added ${added === 1 ? '1 file' : `${added} files`}` : '', replaced > 0 ? `replaced ${replaced === 1 ? '1 entry' : `${replaced} entries`}` : '']
      .filter(Boolean)
      .join(' and ');
    ui.status([`${what.replace(/^./, (c) => c.toUpperCase())}: ${files.map((f) => f.name).join(', ')}.`, ...notes]);
    page.changed();
  }

  async function add() {
    if (archive !== null) {
      await addFiles(await chooseFiles($('add-file')));
    }
  }

  // Renames the chosen entry in place, by the rules of `txbhog rename`.
  async function rename() {
    const e = currentEntry();
    if (!e || !(await keepEdit())) {
      return;
    }
    const typed = window.prompt(`New name for ${e.name} (1 to 12 characters):`, e.name);
    if (typed === null || typed === e.name) {
      return;
    }
    const hog = archive.hog;
    const i = archive.entries.indexOf(e);
    const plan = hog.planRename(
      archive.entries.map((o) => o.field),
      i,
      typed
    );
    if (plan === null) {
      ui.fail('Not enough memory to rename the entry.');
      return;
    }
    if (plan.kind === 'refused_name') {
      ui.fail(`“${T.visible(typed)}” cannot be an entry’s name: it ${hog.faultWords(plan)}. Nothing was changed.`);
      return;
    }
    if (plan.kind === 'refused_twice') {
      ui.fail(`Another entry, number ${plan.entry + 1}, has the name “${T.visible(typed)}” already, whatever the case; nothing was changed.`);
      return;
    }
    Object.assign(e, { field: plan.field, name: typed, edited: true });
    changedOnce();
    archive.current = -1;
    refreshList();
    entryList.selectedIndex = i;
    await choose(i);
    if (plan.notDos) {
      ui.status([`${typed} is ${hog.notDosWords}.`]);
    }
    page.changed();
  }

  // Writes every entry, as the list shows them, into a folder the author
  // chooses, with the list `txbhog new` takes back: the files `txbhog
  // unpack` writes.
  async function extractAll() {
    if (archive === null || !(await keepEdit('extracted'))) {
      return;
    }
    let folder;
    try {
      folder = await scope.showDirectoryPicker({ mode: 'readwrite' });
    } catch (error) {
      if (error?.name === 'AbortError') {
        ui.status(['Nothing was extracted: no folder was chosen.']);
      } else {
        ui.fail(ui.sentence(`Nothing was extracted: ${error?.message ?? error}`));
      }
      return;
    }
    for await (const _ of folder.keys()) {
      ui.fail(`${folder.name} is not empty: Extract all writes only into a new or an empty folder, and wrote nothing.`);
      return;
    }
    const codec = await page.codec();
    const plan = archive.hog.unpacked(
      archive.entries.map((e) => e.field),
      archive.entries.map((e) => codec.holds(dataOf(e), false).form)
    );
    if (plan === null) {
      ui.fail('Not enough memory to extract the archive.');
      return;
    }
    const write = async (name, bytes) => {
      const writable = await (await folder.getFileHandle(name, { create: true })).createWritable();
      await writable.write(bytes);
      await writable.close();
    };
    const entries = archive.entries.slice();
    let done = 0;
    try {
      for (; done < entries.length; done++) {
        await write(plan.files[done], dataOf(entries[done]));
      }
      await write(plan.listName, plan.list);
    } catch (error) {
      const stopped = done < entries.length ? `at entry ${done + 1} (${plan.files[done]}); the entries before it were written` : `at the list, ${plan.listName}`;
      ui.fail(ui.sentence(`Extracting stopped ${stopped}: ${error?.message ?? error}`));
      return;
    }
    // Said as txbhog unpack says it: each entry written under another name,
    // and the damage, which stays on screen.
    const apart = entries
      .map((e, i) => [e, plan.files[i]])
      .filter(([, file]) => file.startsWith(plan.apartStart))
      .map(([e, file]) => `${T.visible(e.name)} was written as ${file}, since ${entries.filter((o) => archive.hog.sameName(o.name, e.name)).length > 1 ? 'another entry has its name, whatever the case' : 'its name cannot be a file’s'}; the list maps it back.`);
    const count = `${entries.length} ${entries.length === 1 ? 'entry' : 'entries'}`;
    if (archive.damage) {
      ui.fail(damageMessage());
      ui.status([
        `Extracted the ${count} before the damage into ${folder.name}, with ${plan.listName}: txbhog new makes an archive of them, not this one again, since what lies past the damage is lost.`,
        ...apart,
      ]);
      return;
    }
    if (!ui.asking()) {
      ui.clearAlert();
    }
    ui.status([`Extracted ${count} into ${folder.name}, with ${plan.listName}, from which txbhog new makes the archive again.`, ...apart]);
  }

  // ---- The mission file -----------------------------------------------------

  // Checks the mission file `file` against the archive, beside its list.
  async function checkMission(file, missions, place = null) {
    if (archive === null) {
      return;
    }
    const game = missions.gameOf(file.name);
    archive.mission = { file, place, missions, game, bytes: new Uint8Array(await file.arrayBuffer()) };
    showMission();
  }

  const gameWords = ['Descent 1', 'Descent 2'];

  function showMission() {
    const m = archive?.mission;
    missionBox.hidden = !m;
    if (!m) {
      return;
    }
    const findings = m.missions.check(m.bytes, m.game, archive.entries.map((e) => ({ field: e.field, data: dataOf(e) })), archive.fileName);
    $('mission-heading').textContent = `Mission file ${m.file.name} (${gameWords[m.game]})`;
    const lines = [];
    const named = m.missions.archiveOf(m.bytes);
    const own = m.file.name.replace(/\.[^.]*$/, '.hog');
    const wanted = named ?? own;
    // The archive the game would read, where it is not the one open: txbhog
    // check reads that one, and says where it is missing.
    const elsewhere = wanted.toLowerCase() !== archive.fileName.toLowerCase();
    if (elsewhere) {
      lines.push(
        `It ${named ? 'names its archive' : 'goes with the archive of its own name,'} ${wanted}, which is not the one open: the game reads ${wanted}, beside the mission file, and txbhog check checks it there. Open ${wanted} to check the mission against it; what follows is checked against ${archive.fileName}.`
      );
    }
    if (findings === null) {
      lines.push('Not enough memory to check the mission file.');
    } else {
      // "Line 6: the level …", "Line 3, a warning: …"; the file as a whole
      // without a line.
      // A finding that ends in a question ("did you mean …?") takes no full stop.
      const ended = (words) => (words.endsWith('?') ? words : ui.sentence(words));
      const said = (f) => (f.line > 0 ? `Line ${f.line}${f.problem ? '' : ', a warning'}: ${ended(f.words)}` : ended(`${f.problem ? '' : 'A warning: '}${f.words}`).replace(/^./, (c) => c.toUpperCase()));
      lines.push(...findings.map(said));
      if (findings.length === 0) {
        lines.push(elsewhere ? `Every level it names is in ${archive.fileName}.` : 'The mission file loads as written: every level it names is in the archive.');
      }
    }
    ui.tell($('findings'), lines, [{ label: `Edit ${m.file.name} as text`, run: ui.run('opening the mission file', () => page.openFile(m.file, m.place)) }]);
  }

  // The archive with every edit, to save: its bytes, and what they were
  // made of (the change they go up to, and each entry with its name field
  // and data as written), for `saved`. Null (and why, said) where it can't.
  async function bytesToSave() {
    if (!(await keepEdit('saved'))) {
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
      if (archive.current >= 0) {
        $('text-label').textContent = `Text of ${archive.entries[archive.current].name} in ${place.name}`;
      }
    }
    archive.savedVersion = made.version;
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
    } else if (archive.version === made.version) {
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
      changes: archive.version - archive.savedVersion,
      offered: archive.offered,
      size: archive.bytes.length + archive.entries.reduce((n, e) => n + (e.data ? e.data.length : 0), 0),
    };
  }

  entryList.addEventListener('change', ui.run('choosing an entry', () => choose(entryList.selectedIndex)));
  $('extract').addEventListener('click', ui.run('extracting the entry', extract));
  $('replace').addEventListener('click', ui.run('replacing the entry', replace));
  $('remove').addEventListener('click', ui.run('removing the entry', remove));
  $('add').addEventListener('click', ui.run('adding files', add));
  $('rename').addEventListener('click', ui.run('renaming the entry', rename));
  $('extract-all').addEventListener('click', ui.run('extracting every entry', extractAll));
  if (typeof scope.showDirectoryPicker !== 'function') {
    $('extract-all').hidden = true;
    $('extract-all-why').hidden = false;
    $('extract-all-why').textContent =
      'Extract all writes into a folder, which this browser does not let a page do (Chrome, Edge and Opera do): extract the entries one at a time here.';
  }
  editor.onSettle(markCurrent);

  scope.txbArchiveView = {
    init: (hooks) => (page = hooks),
    open,
    create,
    restore,
    addFiles,
    checkMission,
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
    unsaved: () => archive !== null && (archive.version !== archive.savedVersion || (archive.current >= 0 && editor.differs())),
    // The entry in the text area, and the form it is kept in ('txb' or 'text').
    // How the entry in the text area breaks its lines ('lf' or 'crlf').
    lineEnds: () => archive?.lineEnds ?? 'crlf',
    currentEntry: () => (archive && archive.current >= 0 ? { name: archive.entries[archive.current].name, came: archive.kind === 'TXB' ? 'txb' : 'text' } : null),
  };
})(globalThis);
