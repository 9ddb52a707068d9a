// The library's two conversions, and its rule for what a file holds, as
// plain functions on byte arrays, over the WebAssembly module that
// web/binding.cpp makes of it:
//   const codec = txbCodec(await createTxbModule());
//   codec.toText(txbBytes)  // what UNBRIEF writes, or null without memory
//   codec.toTxb(textBytes)  // what ENBRIEF writes, or null without memory
//   codec.holds(bytes, namedTxb)  // TXB, text or binary, by the library's rule
//   codec.readText(bytes)  // { encoding, bytes }: a text's bytes, one a character,
//                          // as the programs read it (bytes null: a character no byte holds)
(function (scope) {
  'use strict';

  const { txbEnums } = typeof module === 'object' && module.exports ? require('./enums.js') : scope;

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
        if (written !== NPOS && written <= capacity) {
          output = wasm.HEAPU8.slice(to, to + written);
        }
      }
      wasm._free(from);
      wasm._free(to);
      return output;
    }
    const { forms: FORMS, encodings: ENCODINGS, packing, npos: NPOS } = txbEnums(wasm);
    const SAMPLE = wasm._txb_page_holds_sample() >>> 0;

    // What `bytes` hold by the library's rule: { form, byContent, encoding }
    // (encoding for text only). `namedTxb`: the name ends in .txb or .ctb.
    function holds(bytes, namedTxb) {
      const sample = bytes.subarray(0, SAMPLE);
      const from = wasm._malloc(Math.max(sample.length, 1));
      if (from === 0) {
        return null;
      }
      wasm.HEAPU8.set(sample, from);
      const packed = wasm._txb_page_what_holds(from, sample.length, sample.length === bytes.length ? 1 : 0, namedTxb ? 1 : 0);
      wasm._free(from);
      const form = FORMS[packed & packing.formMask];
      return {
        form,
        byContent: (packed & packing.byContentBit) !== 0,
        ...(form === 'text' ? { encoding: ENCODINGS[packed >> packing.encodingShift] } : {}),
      };
    }

    // A text file's bytes as the programs read them: its encoding, and the
    // bytes it stands for, one a character (null where a character no byte
    // can hold stands in it, or without memory).
    function readText(bytes) {
      const from = wasm._malloc(Math.max(bytes.length, 1));
      const to = wasm._malloc(Math.max(bytes.length, 1));
      let read = null;
      if (from !== 0 && to !== 0) {
        wasm.HEAPU8.set(bytes, from);
        const encoding = wasm._txb_page_text_encoding(from, bytes.length);
        const n = wasm._txb_page_read_text(from, bytes.length, encoding, to) >>> 0;
        read = { encoding: ENCODINGS[encoding], bytes: n !== NPOS ? wasm.HEAPU8.slice(to, to + n) : null };
      }
      wasm._free(from);
      wasm._free(to);
      return read;
    }

    return {
      toText: (txb) => convert(wasm._txb_page_to_text, wasm._txb_page_to_text_capacity, txb),
      toTxb: (text) => convert(wasm._txb_page_to_txb, wasm._txb_page_to_txb_capacity, text),
      holds,
      readText,
    };
  }

  if (typeof module === 'object' && module.exports) {
    module.exports = { txbCodec };
  } else {
    scope.txbCodec = txbCodec;
  }
})(globalThis);
