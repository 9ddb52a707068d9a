// HOG archives for the page, over the hog module in the WebAssembly module
// that web/binding.cpp makes: the index, the rules for names, and writing.
//   const hog = txbArchives(await createTxbModule());
//   const index = hog.read(bytes);   // entries, and why the index ends early
//   hog.write(entries)               // the archive's bytes, or null without memory
// Names are byte strings: one character per byte, as the text area shows them.
(function (scope) {
  'use strict';

  // hog_status, in the order of its enumerators in <txb/hog.hpp>.
  const STATUSES = [
    'ok',
    'not_hog',
    'movie_library',
    'hog2',
    'header_cut_short',
    'size_past_end',
    'name_without_nul',
    'bad_name',
    'read_failed',
    'write_failed',
  ];
  // hog_name_check, likewise.
  const NAME_CHECKS = ['ok', 'empty', 'too_long', 'bad_character'];
  const NAME_FIELD = 13;
  const SIGNATURE = [0x44, 0x48, 0x46]; // "DHF"

  // True for bytes that open as an archive: those that start with "DHF".
  function isArchive(bytes) {
    return SIGNATURE.every((b, i) => bytes[i] === b);
  }

  // A key that two names share when the hog module takes them for the
  // same: ASCII letters in upper case, every other byte as it is.
  const nameKey = (name) => name.replace(/[a-z]/g, (c) => c.toUpperCase());

  const nameOf = (field) => {
    const end = field.indexOf(0);
    return String.fromCharCode(...field.subarray(0, end < 0 ? field.length : end));
  };

  function txbArchives(wasm) {
    // Runs `body` with `arrays` copied into the module's memory, and frees
    // them after; `body` gets their addresses, or null without memory.
    function withCopies(arrays, body) {
      const at = arrays.map((a) => wasm._malloc(Math.max(a.length, 1)));
      try {
        if (at.some((p) => p === 0)) {
          return body(null);
        }
        arrays.forEach((a, i) => wasm.HEAPU8.set(a, at[i]));
        return body(at);
      } finally {
        at.forEach((p) => wasm._free(p));
      }
    }

    const latin1 = (text) => Uint8Array.from(text, (c) => c.charCodeAt(0));
    // A name as bytes, or null when a character of it is beyond a byte.
    const nameBytes = (name) => ([...name].every((c) => c.charCodeAt(0) <= 0xff) ? latin1(name) : null);
    const onName = (name, run, otherwise) => {
      const bytes = nameBytes(name);
      return bytes === null ? otherwise : withCopies([bytes], (at) => (at === null ? otherwise : run(at[0], bytes.length)));
    };

    // The archive's entries: for each its name field (the 13 bytes as
    // stored), name, offset of its header and size; `status` says why the
    // index ends early, if it does, and `damage` where (its offset, and the
    // size and name field of the header it stopped on, as far as read).
    function read(bytes) {
      return withCopies([bytes], (at) => {
        if (at === null) {
          return null;
        }
        const count = wasm._hog_page_index(at[0], bytes.length, 0, 0) >>> 0;
        return withCopies([new Uint8Array(4 * (3 + 2 * count))], (out) => {
          if (out === null) {
            return null;
          }
          wasm._hog_page_index(at[0], bytes.length, out[0], count);
          const words = new Uint32Array(wasm.HEAPU8.buffer, out[0], 3 + 2 * count).slice();
          const entries = [];
          for (let i = 0; i < count; i++) {
            const offset = words[3 + 2 * i];
            const field = bytes.slice(offset, offset + NAME_FIELD);
            entries.push({ field, name: nameOf(field), offset, size: words[4 + 2 * i] });
          }
          const status = STATUSES[words[0]];
          const stop = words[1];
          const damage =
            status === 'ok'
              ? null
              : { offset: stop, size: words[2], name: nameOf(bytes.slice(stop, Math.min(stop + NAME_FIELD, bytes.length))) };
          return { entries, status, damage };
        });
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
        const items = new Uint32Array(3 * entries.length);
        entries.forEach((e, i) => {
          items[3 * i] = at[2 * i];
          items[3 * i + 1] = at[2 * i + 1];
          items[3 * i + 2] = e.data.length;
        });
        return withCopies([new Uint8Array(items.buffer)], (list) => {
          if (list === null) {
            return null;
          }
          const size = wasm._hog_page_write(list[0], entries.length, 0, 0) >>> 0;
          return withCopies([new Uint8Array(size)], (out) => {
            if (out === null || wasm._hog_page_write(list[0], entries.length, out[0], size) >>> 0 !== size) {
              return null;
            }
            return wasm.HEAPU8.slice(out[0], out[0] + size);
          });
        });
      });
    }

    return {
      read,
      write,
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

  const api = { txbArchives, isArchive, nameKey };
  if (typeof module === 'object' && module.exports) {
    module.exports = api;
  } else {
    scope.txbArchives = txbArchives;
    scope.txbIsArchive = isArchive;
    scope.txbNameKey = nameKey;
  }
})(globalThis);
