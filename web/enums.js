// The names of the libraries' enumerators, and how the binding packs what a
// file holds, as the WebAssembly module says them (web/binding.cpp): the
// page keeps no copy of its own.
//   const enums = txbEnums(await createTxbModule());
//   enums.statuses[n]     // hog_status n, as 'ok', 'not_hog', ...
//   enums.nameChecks[n]   // hog_name_check
//   enums.forms[n]        // txb_form
//   enums.encodings[n]    // txb_text_encoding, as 'latin-1', 'utf-8', ...
//   enums.findingKinds[n] // mission_finding_kind, as 'no_name', ...
//   enums.planKinds[n]    // txbhog::plan_kind, as 'add', 'replace', ...
//   enums.nameFaults[n]   // txbhog::name_fault, as 'none', 'empty', ...
//   enums.packing         // { formMask, byContentBit, encodingShift }
//   enums.npos            // the size the binding returns for none (txb_npos)
(function (scope) {
  'use strict';

  function txbEnums(wasm) {
    const text = (at) => {
      let end = at;
      while (wasm.HEAPU8[end] !== 0) {
        end += 1;
      }
      return String.fromCharCode(...wasm.HEAPU8.subarray(at, end));
    };
    const names = (which) => {
      const list = [];
      for (let at = wasm._txb_page_enum_name(which, 0); at !== 0; at = wasm._txb_page_enum_name(which, list.length)) {
        list.push(text(at));
      }
      return Object.freeze(list);
    };
    return Object.freeze({
      statuses: names(0),
      nameChecks: names(1),
      forms: names(2),
      encodings: names(3),
      findingKinds: names(4),
      planKinds: names(5),
      nameFaults: names(6),
      npos: wasm._txb_page_npos() >>> 0,
      packing: Object.freeze({
        formMask: wasm._txb_page_holds_packing(0),
        byContentBit: wasm._txb_page_holds_packing(1),
        encodingShift: wasm._txb_page_holds_packing(2),
      }),
    });
  }

  if (typeof module === 'object' && module.exports) {
    module.exports = { txbEnums };
  } else {
    scope.txbEnums = txbEnums;
  }
})(globalThis);
