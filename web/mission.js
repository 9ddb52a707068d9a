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

  const inNode = typeof module === 'object' && module.exports;
  const { txbEnums } = inNode ? require('./enums.js') : scope;
  const { txbMemory } = inNode ? require('./memory.js') : scope;

  function txbMissions(wasm) {
    const { findingKinds: KINDS } = txbEnums(wasm);
    const { withCopies, laidOut, taking } = txbMemory(wasm);
    const NONE = 0xffffffff;
    const shown = (bytes) => String.fromCharCode(...bytes);

    // Only the end of the name tells, so a character beyond a byte is any.
    const nameBytes = (name) => Uint8Array.from(name, (c) => Math.min(c.charCodeAt(0), 0xff));

    function gameOf(name) {
      const bytes = nameBytes(name);
      const game = withCopies([bytes], (at) => (at === null ? -1 : wasm._txb_page_mission_game(at[0], bytes.length)));
      return game < 0 ? null : game;
    }

    function archiveOf(bytes) {
      return withCopies([bytes, new Uint8Array(8)], (at) => {
        if (at === null) {
          return null;
        }
        wasm._txb_page_mission_archive(at[0], bytes.length, at[1]);
        const [offset, length] = new Uint32Array(wasm.HEAPU8.buffer, at[1], 2);
        return length === 0 ? null : shown(bytes.subarray(offset, offset + length));
      });
    }

    function check(bytes, game, fields, archiveName) {
      return withCopies([bytes, laidOut(fields)], (at) =>
        taking(at === null ? 0 : wasm._txb_page_mission_check(at[0], bytes.length, game, at[1], fields.length), (block) => {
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
