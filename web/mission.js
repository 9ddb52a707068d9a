// Mission files for the page, over the mission module in the WebAssembly
// module that web/binding.cpp makes: the same check and the same words as
// `txbhog check`.
//   const missions = txbMissions(await createTxbModule());
//   missions.gameOf(name)                    // 0 Descent 1, 1 Descent 2, null for no mission file
//   missions.archiveOf(bytes)                // the archive its `hog =` line names, or null
//   missions.check(bytes, game, fields, archiveName)
//       // its findings, in the order of their lines, each { kind, line,
//       // problem, subject, words }; null without memory
// A mission file's bytes are shown one character a byte, as the text area
// shows a text.
(function (scope) {
  'use strict';

  const { txbEnums } = typeof module === 'object' && module.exports ? require('./enums.js') : scope;

  function txbMissions(wasm) {
    const { findingKinds: KINDS } = txbEnums(wasm);
    const NAME_FIELD = wasm._hog_page_name_field_size() >>> 0;
    const NONE = 0xffffffff;
    const shown = (bytes) => String.fromCharCode(...bytes);

    // Runs `body` with `bytes` in the module's memory (null without memory).
    function withCopy(bytes, body) {
      const at = wasm._malloc(Math.max(bytes.length, 1));
      try {
        if (at !== 0) {
          wasm.HEAPU8.set(bytes, at);
        }
        return body(at === 0 ? null : at);
      } finally {
        wasm._free(at);
      }
    }

    // Only the end of the name tells, so a character beyond a byte is any.
    const nameBytes = (name) => Uint8Array.from(name, (c) => Math.min(c.charCodeAt(0), 0xff));

    function gameOf(name) {
      const bytes = nameBytes(name);
      const game = withCopy(bytes, (at) => (at === null ? -1 : wasm._txb_page_mission_game(at, bytes.length)));
      return game < 0 ? null : game;
    }

    function archiveOf(bytes) {
      return withCopy(bytes, (at) =>
        withCopy(new Uint8Array(8), (out) => {
          if (at === null || out === null) {
            return null;
          }
          wasm._txb_page_mission_archive(at, bytes.length, out);
          const [offset, length] = new Uint32Array(wasm.HEAPU8.buffer, out, 2);
          return length === 0 ? null : shown(bytes.subarray(offset, offset + length));
        })
      );
    }

    function check(bytes, game, fields, archiveName) {
      const all = new Uint8Array(NAME_FIELD * fields.length);
      fields.forEach((f, i) => all.set(f, NAME_FIELD * i));
      return withCopy(bytes, (text) =>
        withCopy(all, (names) => {
          const block = text === null || names === null ? 0 : wasm._txb_page_mission_check(text, bytes.length, game, names, fields.length);
          if (block === 0) {
            return null;
          }
          try {
            const [count, size] = new Uint32Array(wasm.HEAPU8.buffer, block, 2);
            const table = new Uint32Array(wasm.HEAPU8.buffer, block + 8, 7 * count).slice();
            const after = block + 8 + 28 * count;
            const pieces = wasm.HEAPU8.slice(after, after + size);
            const findings = [];
            for (let i = 0; i < count; i++) {
              const [kind, line, subjectAt, subjectLength, wordsAt, wordsLength, archiveAt] = table.subarray(7 * i, 7 * i + 7);
              let words = shown(pieces.subarray(wordsAt, wordsAt + wordsLength));
              if (archiveAt !== NONE) {
                words = words.slice(0, archiveAt) + archiveName + words.slice(archiveAt);
              }
              findings.push({
                kind: KINDS[kind],
                line,
                problem: wasm._txb_page_mission_is_problem(kind) === 1,
                subject: shown(pieces.subarray(subjectAt, subjectAt + subjectLength)),
                words,
              });
            }
            return findings;
          } finally {
            wasm._free(block);
          }
        })
      );
    }

    return { gameOf, archiveOf, check };
  }

  if (typeof module === 'object' && module.exports) {
    module.exports = { txbMissions };
  } else {
    scope.txbMissions = txbMissions;
  }
})(globalThis);
