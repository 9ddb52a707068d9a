// HOG archives for the page, over the hog module in the WebAssembly module
// that web/binding.cpp makes: the index, the rules for names, and writing.
//   const hog = txbArchives(await createTxbModule());
//   const index = hog.read(bytes);   // entries, and why the index ends early
//   hog.write(entries)               // the archive's bytes, or null without memory
//   hog.isArchive(bytes)             // whether the bytes start as an archive does
//   hog.nameCounts(fields)           // how many names each name is held by
//   hog.entryLimit                   // the most entries the original game loads
//   hog.unpacked(fields, forms)      // the files and the list txbhog unpack writes
// Names are byte strings: one character per byte, as the text area shows them
// (the rule of hog_typed_name, which txbhog follows for the names typed to it).
(function (scope) {
  'use strict';

  const inNode = typeof module === 'object' && module.exports;
  const { txbEnums } = inNode ? require('./enums.js') : scope;
  const { txbMemory } = inNode ? require('./memory.js') : scope;

  const nameOf = (field) => {
    const end = field.indexOf(0);
    return String.fromCharCode(...field.subarray(0, end < 0 ? field.length : end));
  };

  function txbArchives(wasm) {
    const { statuses: STATUSES, nameChecks: NAME_CHECKS, forms: FORMS, planKinds: PLAN_KINDS, nameFaults: NAME_FAULTS, npos: NPOS } = txbEnums(wasm);
    const PLAN_HEAD = wasm._txb_page_plan_layout(0) >>> 0;
    const PLAN_ROW = wasm._txb_page_plan_layout(1) >>> 0;
    const PLAN_FIELD = wasm._txb_page_plan_layout(2) >>> 0;
    const { NAME_FIELD, withCopies, laidOut, taking } = txbMemory(wasm);
    // The binding's layouts: the index's head and entries, and the items written.
    const [HEAD, ENTRY, ITEM] = [0, 1, 2].map((which) => wasm._hog_page_layout(which) >>> 0);

    const latin1 = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));
    // A name as bytes, or null when a character of it is beyond a byte.
    const nameBytes = (name) => ([...name].every((c) => c.charCodeAt(0) <= 0xff) ? latin1(name) : null);
    const onName = (name, run, otherwise) => {
      const bytes = nameBytes(name);
      return bytes === null ? otherwise : withCopies([bytes], (at) => (at === null ? otherwise : run(at[0], bytes.length)));
    };

    // The archive's entries: for each its name field (the bytes as
    // stored), name, the offsets of its header and its data, and its size;
    // `status` says why the index ends early, if it does, and `damage` where
    // (its offset, and the size and name of the header it stopped on, as far
    // as read).
    function read(bytes) {
      return withCopies([bytes], (at) => {
        if (at === null) {
          return null;
        }
        const count = wasm._hog_page_index(at[0], bytes.length, 0, 0, 0) >>> 0;
        const arrays = [new Uint8Array(4 * (HEAD + ENTRY * count)), new Uint8Array(NAME_FIELD * (count + 1))];
        return withCopies(arrays, (out) => {
          if (out === null) {
            return null;
          }
          wasm._hog_page_index(at[0], bytes.length, out[0], out[1], count);
          const words = new Uint32Array(wasm.HEAPU8.buffer, out[0], HEAD + ENTRY * count).slice();
          const fields = wasm.HEAPU8.slice(out[1], out[1] + NAME_FIELD * (count + 1));
          const fieldOf = (i) => fields.slice(NAME_FIELD * i, NAME_FIELD * (i + 1));
          const entries = [];
          for (let i = 0; i < count; i++) {
            const field = fieldOf(i + 1);
            const [offset, dataOffset, size] = words.subarray(HEAD + ENTRY * i, HEAD + ENTRY * (i + 1));
            entries.push({ field, name: nameOf(field), offset, dataOffset, size });
          }
          const status = STATUSES[words[0]];
          const damage = status === 'ok' ? null : { offset: words[1], size: words[2], name: nameOf(fieldOf(0)) };
          return { entries, status, damage };
        });
      });
    }

    // How many of the name fields `fields` share each one's name, without
    // regard to case; null without memory.
    function nameCounts(fields) {
      return withCopies([laidOut(fields), new Uint8Array(4 * fields.length)], (at) => {
        if (at === null || wasm._hog_page_name_counts(at[0], fields.length, at[1]) === 0) {
          return null;
        }
        return Array.from(new Uint32Array(wasm.HEAPU8.buffer, at[1], fields.length));
      });
    }

    // Writes the archive of `entries`, each with its name field and its
    // data (a Uint8Array), in their order; null without memory.
    function write(entries) {
      const arrays = entries.flatMap((e) => [e.field, e.data]);
      return withCopies(arrays, (at) => {
        if (at === null) {
          return null;
        }
        const items = new Uint32Array(ITEM * entries.length);
        entries.forEach((e, i) => {
          items[ITEM * i] = at[2 * i];
          items[ITEM * i + 1] = at[2 * i + 1];
          items[ITEM * i + 2] = e.data.length;
        });
        return withCopies([new Uint8Array(items.buffer)], (list) => {
          if (list === null) {
            return null;
          }
          const size = wasm._hog_page_write(list[0], entries.length, 0, 0) >>> 0;
          if (size === NPOS) {
            return null; // no memory for the list of entries
          }
          return withCopies([new Uint8Array(size)], (out) => {
            if (out === null || wasm._hog_page_write(list[0], entries.length, out[0], size) >>> 0 !== size) {
              return null;
            }
            return wasm.HEAPU8.slice(out[0], out[0] + size);
          });
        });
      });
    }

    // What `txbhog unpack` writes for the entries of name fields `fields`,
    // which hold `forms` (codec.holds(data, false).form of each):
    // { files: each entry's file name, apartStart: how the names of those
    // written apart start, list: the list's bytes, listName },
    // or null without memory.
    function unpacked(fields, forms) {
      const formBytes = Uint8Array.from(forms, (f) => FORMS.indexOf(f));
      return withCopies([laidOut(fields), formBytes], (at) =>
        taking(at === null ? 0 : wasm._txb_page_unpacked(at[0], at[1], fields.length), (block) => {
          const [count, size] = new Uint32Array(wasm.HEAPU8.buffer, block, 2);
          const room = wasm._txb_page_unpacked_name_room() >>> 0;
          const utf8 = new TextDecoder();
          const files = [];
          for (let i = 0; i < count; i++) {
            const field = wasm.HEAPU8.subarray(block + 8 + room * i, block + 8 + room * (i + 1));
            files.push(utf8.decode(field.subarray(0, field.indexOf(0) < 0 ? room : field.indexOf(0))));
          }
          const listAt = block + 8 + room * count;
          const nameAt = wasm._txb_page_list_file_name();
          const startAt = wasm._txb_page_apart_start();
          return {
            files,
            apartStart: utf8.decode(wasm.HEAPU8.subarray(startAt, wasm.HEAPU8.indexOf(0, startAt))),
            list: wasm.HEAPU8.slice(listAt, listAt + size),
            listName: utf8.decode(wasm.HEAPU8.subarray(nameAt, wasm.HEAPU8.indexOf(0, nameAt))),
          };
        })
      );
    }

    // What putting `files` ({ name, form }: the typed name, and
    // codec.holds(data, false).form) into an archive of name fields
    // `fields` does, as txbhog put decides it: { entriesAfter, pastLimit,
    // refused, rows: each file's { kind ('add', 'replace', 'refused_name',
    // 'refused_text', 'refused_twice'), fault, character, entry, notDos,
    // field } }, or null without memory.
    const cString = (at) => String.fromCharCode(...wasm.HEAPU8.subarray(at, wasm.HEAPU8.indexOf(0, at)));
    // What txbhog says of a name that is not DOS 8.3, after the name; and
    // of the damage `status` ('header_cut_short', ...) of a header of
    // `size`, or '' for no damage.
    const notDosWords = cString(wasm._txb_page_not_dos_words());
    const damageWords = (status, size) => cString(wasm._txb_page_damage_words(STATUSES.indexOf(status), size >>> 0));

    // A row of a plan, from its words.
    const planRow = (w) => ({
      kind: PLAN_KINDS[w[0]],
      fault: NAME_FAULTS[w[1]],
      character: String.fromCharCode(w[2]),
      entry: w[3],
      notDos: w[4] === 1,
      field: new Uint8Array(w.buffer, w.byteOffset + 4 * PLAN_FIELD, NAME_FIELD).slice(),
    });
    // Whether the entry of name field `field` refuses data holding `form`
    // as it is (plain text for a .txb or .ctb entry), as txbhog put does.
    const refusesText = (field, form) =>
      withCopies([field], (at) => at !== null && wasm._txb_page_refuses_text(at[0], FORMS.indexOf(form)) === 1);
    // The rule a refused name breaks, as txbhog says it after "it".
    const faultWords = (row) => cString(wasm._txb_page_name_fault_words(NAME_FAULTS.indexOf(row.fault), row.character.charCodeAt(0)));

    // Renaming entry `at` of the entries of name fields `fields` to `typed`,
    // as txbhog rename plans it: a row of kind 'refused_name' (`fault`,
    // `character`), 'refused_twice' (`entry` the other entry of that name)
    // or 'replace' (`field`, `notDos`); null without memory.
    function planRename(fields, at, typed) {
      const name = new TextEncoder().encode(`${typed}\0`);
      return withCopies([laidOut(fields), name], (p) => {
        const row = p === null ? 0 : wasm._txb_page_plan_rename(p[0], fields.length, at, p[1]);
        return row === 0 ? null : planRow(new Uint32Array(wasm.HEAPU8.buffer, row, PLAN_ROW).slice());
      });
    }

    function plan(fields, files) {
      const names = new TextEncoder().encode(files.map((f) => `${f.name}\0`).join(''));
      const forms = Uint8Array.from(files, (f) => FORMS.indexOf(f.form));
      return withCopies([laidOut(fields), names, forms], (at) =>
        taking(at === null ? 0 : wasm._txb_page_plan_put(at[0], fields.length, at[1], at[2], files.length), (block) => {
          const words = new Uint32Array(wasm.HEAPU8.buffer, block, PLAN_HEAD + PLAN_ROW * files.length).slice();
          const rows = files.map((_, i) => planRow(words.subarray(PLAN_HEAD + PLAN_ROW * i, PLAN_HEAD + PLAN_ROW * (i + 1))));
          return { entriesAfter: words[0], pastLimit: words[1] === 1, refused: words[2] === 1, rows };
        })
      );
    }

    return {
      notDosWords,
      damageWords,
      plan,
      planRename,
      faultWords,
      refusesText,
      read,
      write,
      nameCounts,
      unpacked,
      entryLimit: wasm._hog_page_entry_limit() >>> 0,
      isArchive: (bytes) => {
        const head = bytes.subarray(0, 8);
        return withCopies([head], (at) => at !== null && wasm._hog_page_is_archive(at[0], head.length) === 1);
      },
      // Whether a new entry may be called `name`: 'ok', 'empty', 'too_long'
      // or 'bad_character'.
      checkName: (name) => onName(name, (p, n) => NAME_CHECKS[wasm._hog_page_check_name(p, n)], 'bad_character'),
      // True for a DOS 8.3 name, the only names the original game finds.
      isDosName: (name) => onName(name, (p, n) => wasm._hog_page_is_dos_name(p, n) === 1, false),
      // True when two names are the same but for the case of ASCII letters.
      sameName: (a, b) =>
        onName(a, (pa, na) => onName(b, (pb, nb) => wasm._hog_page_same_name(pa, na, pb, nb) === 1, false), false),
      // The name field of a new entry called `name` (checked already).
      nameField: (name) =>
        onName(
          name,
          (p, n) =>
            withCopies([new Uint8Array(NAME_FIELD)], (out) => {
              if (out === null) {
                return null;
              }
              wasm._hog_page_name_field(p, n, out[0]);
              return wasm.HEAPU8.slice(out[0], out[0] + NAME_FIELD);
            }),
          null
        ),
    };
  }

  if (typeof module === 'object' && module.exports) {
    module.exports = { txbArchives };
  } else {
    scope.txbArchives = txbArchives;
  }
})(globalThis);
