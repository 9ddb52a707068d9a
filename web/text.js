// The page's text handling, apart from the page itself: bytes to the text
// a text area shows and back, the characters that cannot be saved, and the
// ones that change on the way through a TXB file.
//
// The text area shows one character per byte, its code point the byte's
// value (as Latin-1 maps them, all 256 of them; TextDecoder's 'latin1' is
// Windows-1252 and is not used). A text area keeps only one kind of line
// break, so a carriage return on its own shows as ⇤, and a line feed on its
// own in text decoded from TXB (where line breaks are CR LF) as ↧; either
// may be typed, and stands for its byte.
(function (scope) {
  'use strict';

  const CR = 0x0d;
  const LF = 0x0a;
  // Arrows that the common fonts of every system draw, and that no
  // briefing holds: the carriage back to the margin, the paper fed down a
  // line.
  const LONE_CR = 0x21e4; // ⇤
  const LONE_LF = 0x21a7; // ↧
  const BECOMES_LINE_BREAK = 0x8f; // the text byte whose TXB form is a line break

  // Names that are decoded when opened: Descent's TXB files, .txb and .ctb.
  function isTxbName(name) {
    return /\.(txb|ctb)$/i.test(name);
  }

  // The name without its last extension, for the files the page saves.
  function baseName(name) {
    const base = name.replace(/\.[^./\\]*$/, '');
    return base === '' ? 'untitled' : base;
  }

  // Text bytes as the text area shows them. `fromTxb`: the bytes are what
  // UNBRIEF makes of a TXB file, where only CR LF is a line break.
  function bytesToText(bytes, { fromTxb }) {
    const codes = new Uint16Array(bytes.length);
    let n = 0;
    for (let i = 0; i < bytes.length; i++) {
      const b = bytes[i];
      if (b === CR) {
        if (bytes[i + 1] === LF) {
          codes[n++] = LF;
          i++;
        } else {
          codes[n++] = LONE_CR;
        }
      } else if (b === LF) {
        codes[n++] = fromTxb ? LONE_LF : LF;
      } else {
        codes[n++] = b;
      }
    }
    const parts = [];
    for (let i = 0; i < n; i += 8192) {
      parts.push(String.fromCharCode.apply(null, codes.subarray(i, Math.min(n, i + 8192))));
    }
    return parts.join('');
  }

  // The text as bytes with CR LF line breaks, or where it holds a character
  // that no byte can hold, the first such character and its place (line
  // and column from 1, counting characters).
  function textToBytes(text) {
    const bytes = new Uint8Array(text.length * 2);
    let n = 0;
    let line = 1;
    let column = 0;
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      column++;
      if (c === LF) {
        bytes[n++] = CR;
        bytes[n++] = LF;
        line++;
        column = 0;
      } else if (c <= 0xff) {
        bytes[n++] = c;
      } else if (c === LONE_CR) {
        bytes[n++] = CR;
      } else if (c === LONE_LF) {
        bytes[n++] = LF;
      } else {
        const codePoint = text.codePointAt(i);
        return { refused: { character: String.fromCodePoint(codePoint), codePoint, line, column } };
      }
    }
    return { bytes: bytes.slice(0, n) };
  }

  // The characters of the text that do not come back as they are after
  // saving as TXB and opening again, or that the game may show otherwise:
  // the first of each kind, its place, and how many there are.
  function changesOnRoundTrip(text) {
    const found = new Map();
    let line = 1;
    let column = 0;
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      column++;
      let kind = null;
      if (c === LF) {
        line++;
        column = 0;
      } else if (c === BECOMES_LINE_BREAK) {
        kind = 'line-break';
      } else if (c === LONE_CR) {
        kind = 'lone-cr';
      } else if (c === LONE_LF) {
        kind = 'lone-lf';
      } else if (c >= 0x80 && c <= 0xff) {
        kind = 'beyond-ascii';
      }
      if (kind !== null) {
        const seen = found.get(kind);
        if (seen) {
          seen.count++;
        } else {
          found.set(kind, { kind, character: text[i], line, column, count: 1 });
        }
      }
    }
    return [...found.values()];
  }

  const hex = (codePoint) => 'U+' + codePoint.toString(16).toUpperCase().padStart(4, '0');
  const place = (at) => `Line ${at.line}, column ${at.column}`;
  const more = (at) => (at.count > 1 ? ` (${at.count} in all)` : '');

  function refusalMessage(refused) {
    return (
      `Not saved: line ${refused.line}, column ${refused.column} holds ` +
      `“${refused.character}” (${hex(refused.codePoint)}), which no byte can hold. ` +
      'A TXB file keeps one byte per character: replace it, then save again.'
    );
  }

  function changeMessage(change) {
    const at = place(change);
    switch (change.kind) {
      case 'line-break':
        return `${at}: the character ${hex(0x8f)} (byte 8F) turns into a line break in a TXB file${more(change)}.`;
      case 'lone-cr':
        return `${at}: ⇤, a carriage return on its own, is dropped in a TXB file${more(change)}.`;
      case 'lone-lf':
        return `${at}: ↧, a line feed on its own, becomes a line break in a TXB file${more(change)}.`;
      default:
        return change.count === 1
          ? `${at}: “${change.character}”, beyond ASCII, is saved as one byte (Latin-1); ` +
              'the game may show it differently.'
          : `${at}: “${change.character}” and ${change.count - 1} more ` +
              `${change.count === 2 ? 'character' : 'characters'} beyond ASCII are saved as one ` +
              'byte each (Latin-1); the game may show them differently.';
    }
  }

  const api = { isTxbName, baseName, bytesToText, textToBytes, changesOnRoundTrip, refusalMessage, changeMessage };
  if (typeof module === 'object' && module.exports) {
    module.exports = api;
  } else {
    scope.txbText = api;
  }
})(globalThis);
