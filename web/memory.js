// The module's memory, for the page's wrappers of the binding (archive.js,
// mission.js): arrays copied in for a call, name fields laid one after
// another as the binding takes a list of names, and the blocks the binding
// hands back from malloc.
//   const memory = txbMemory(await createTxbModule());
(function (scope) {
  'use strict';

  function txbMemory(wasm) {
    const NAME_FIELD = wasm._hog_page_name_field_size() >>> 0;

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

    // The name fields `fields` one after another, in one array.
    function laidOut(fields) {
      const all = new Uint8Array(NAME_FIELD * fields.length);
      fields.forEach((f, i) => all.set(f, NAME_FIELD * i));
      return all;
    }

    // `read(block)` of a block the binding returned from malloc, which is
    // freed after; null where it returned none (no memory).
    function taking(block, read) {
      if (block === 0) {
        return null;
      }
      try {
        return read(block);
      } finally {
        wasm._free(block);
      }
    }

    return { NAME_FIELD, withCopies, laidOut, taking };
  }

  if (typeof module === 'object' && module.exports) {
    module.exports = { txbMemory };
  } else {
    scope.txbMemory = txbMemory;
  }
})(globalThis);
