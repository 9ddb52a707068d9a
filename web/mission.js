// Mission files for the page, over the mission module in the WebAssembly
// module that web/binding.cpp makes: the same check and the same words as
// `txbhog check`.
//   const missions = txbMissions(await createTxbModule());
//   missions.gameOf(name)                    // 0 Descent 1, 1 Descent 2, null for no mission file
//   missions.archiveOf(bytes)                // the archive its `hog =` line names, or null
//   missions.check(bytes, game, entries, archiveName)
//       // against the archive's entries, each { field, data } (only the
//       // first bytes of data are read): its findings, in the order of
//       // their lines, each { kind, line, problem, subject, words }; null
//       // without memory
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
    const HEAD = wasm._txb_page_mission_layout(0) >>> 0;
    const ROW = wasm._txb_page_mission_layout(1) >>> 0;
    const NONE = wasm._txb_page_mission_layout(2) >>> 0;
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

    function check(bytes, game, entries, archiveName) {
      const heads = new Uint8Array(HEAD * entries.length);
      const sizes = new Uint32Array(entries.length);
      entries.forEach((e, i) => {
        heads.set(e.data.subarray(0, HEAD), HEAD * i);
        sizes[i] = e.data.length;
      });
      const fields = entries.map((e) => e.field);
      return withCopies([bytes, laidOut(fields), heads, new Uint8Array(sizes.buffer)], (at) =>
        taking(at === null ? 0 : wasm._txb_page_mission_check(at[0], bytes.length, game, at[1], at[2], at[3], entries.length), (block) => {
          const [count, size] = new Uint32Array(wasm.HEAPU8.buffer, block, 2);
          const table = new Uint32Array(wasm.HEAPU8.buffer, block + 8, ROW * count).slice();
          const after = block + 8 + 4 * ROW * count;
          const pieces = wasm.HEAPU8.slice(after, after + size);
          const findings = [];
          for (let i = 0; i < count; i++) {
            const [kind, line, subjectAt, subjectLength, wordsAt, wordsLength, archiveAt] = table.subarray(ROW * i, ROW * i + ROW);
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
