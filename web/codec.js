// The library's two conversions as plain functions on byte arrays, over
// the WebAssembly module that web/binding.cpp makes of it:
//   const codec = txbCodec(await createTxbModule());
//   codec.toText(txbBytes)  // what UNBRIEF writes, or null without memory
//   codec.toTxb(textBytes)  // what ENBRIEF writes, or null without memory
(function (scope) {
  'use strict';

  function txbCodec(wasm) {
    // Converts `input` (a Uint8Array) in the module's memory.
    function convert(run, capacityOf, input) {
      const capacity = capacityOf(input.length) >>> 0;
      // Each malloc may grow the memory, and replace HEAPU8 with a view of
      // the new one: HEAPU8 is read only after both.
      const from = wasm._malloc(Math.max(input.length, 1));
      const to = wasm._malloc(Math.max(capacity, 1));
      let output = null;
      if (from !== 0 && to !== 0) {
        wasm.HEAPU8.set(input, from);
        const written = run(from, input.length, to, capacity) >>> 0;
        if (written <= capacity) {
          output = wasm.HEAPU8.slice(to, to + written);
        }
      }
      wasm._free(from);
      wasm._free(to);
      return output;
    }
    return {
      toText: (txb) => convert(wasm._txb_page_to_text, wasm._txb_page_to_text_capacity, txb),
      toTxb: (text) => convert(wasm._txb_page_to_txb, wasm._txb_page_to_txb_capacity, text),
    };
  }

  if (typeof module === 'object' && module.exports) {
    module.exports = { txbCodec };
  } else {
    scope.txbCodec = txbCodec;
  }
})(globalThis);
