// The page's text handling, apart from the page itself: what a file holds,
// bytes to the text a text area shows and back, the characters that cannot
// be saved and what can stand in for them, the ones that change on the way
// through a TXB file, and the names files are saved under.
//
// The text area shows one character per byte, its code point the byte's
// value (as Latin-1 maps them, all 256 of them; TextDecoder's 'latin1' is
// Windows-1252 and is not used). A text file in UTF-8 or UTF-16 is read as
// such, and its characters then map to bytes in the same way. A text area
// keeps only one kind of line break, so a carriage return on its own shows
// as ⇤, and a line feed on its own in a text whose line breaks are CR LF
// (every text decoded from TXB, and every file with a CR LF in it) as ↧;
// either may be typed, and stands for its byte. A file whose line breaks
// are lone line feeds keeps them: its line breaks are saved as LF again.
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

  const hex = (codePoint) => 'U+' + codePoint.toString(16).toUpperCase().padStart(4, '0');
  const byteHex = (b) => b.toString(16).toUpperCase().padStart(2, '0');

  // ---- Names -------------------------------------------------------------------

  // Names that are decoded when opened: Descent's TXB files, .txb and .ctb.
  function isTxbName(name) {
    return /\.(txb|ctb)$/i.test(name);
  }

  // The name without its last extension.
  function baseName(name) {
    const base = name.replace(/\.[^./\\]*$/, '');
    return base === '' ? 'untitled' : base;
  }

  // The name a file opened as `name` (null: a new text), holding `came`
  // ('txb' or 'text'), is saved under as `as`: its own name in the form it
  // came in; otherwise its base with .txb or .txt, in upper case where the
  // name's extension (or, without one, the name) is.
  function savedName(name, came, as) {
    const extension = as === 'txb' ? 'txb' : 'txt';
    if (name === null) {
      return `untitled.${extension}`;
    }
    if (came === as) {
      return name;
    }
    const dot = /\.([^./\\]*)$/.exec(name);
    const model = dot ? dot[1] : name;
    const upper = model === model.toUpperCase() && model !== model.toLowerCase();
    return `${baseName(name)}.${upper ? extension.toUpperCase() : extension}`;
  }

  // ---- What a file holds -------------------------------------------------------
  //
  // By its content, with the name breaking a tie, by the library's own rule
  // (txb_what_holds, which the programs follow too), and an archive by the
  // hog module's signature.

  // What some binary files start with, to name them in the refusal.
  const SIGNATURES = [
    ['\x89PNG', 'a PNG image'],
    ['\xff\xd8\xff', 'a JPEG image'],
    ['GIF8', 'a GIF image'],
    ['BM', 'a BMP image'],
    ['%PDF', 'a PDF document'],
    ['PK\x03\x04', 'a ZIP archive'],
    ['MZ', 'a Windows program'],
    ['\x7fELF', 'a program'],
    ['RIFF', 'a sound or video file'],
  ];

  // What `bytes`, opened as `name`, holds:
  //   { form: 'empty' | 'archive' | 'txb' | 'text' | 'binary',
  //     byContent: true where that is not what the name says,
  //     encoding: for text, 'latin-1' | 'utf-8' | 'utf-8-bom' | 'utf-16le' | 'utf-16be',
  //     looksLike: for binary data, what it seems to be ('a PNG image'), or null }
  // `lib` is the library's rule, { holds (codec.holds), isArchive (hog.isArchive),
  // readText (codec.readText) };
  // without it (null) only the name can tell, as a last resort.
  function whatFileHolds(bytes, name, lib) {
    const byName = isTxbName(name);
    if (lib === null) {
      return { form: bytes.length === 0 ? 'empty' : byName ? 'txb' : 'text', byContent: false, ...(byName || bytes.length === 0 ? {} : { encoding: 'latin-1' }) };
    }
    if (bytes.length > 0 && lib.isArchive(bytes)) {
      return { form: 'archive', byContent: false };
    }
    const holds = lib.holds(bytes, byName) ?? { form: byName ? 'txb' : 'text', byContent: false };
    if (holds.form === 'text' && lib.readText) {
      // The encoding of the whole text, as the programs read it.
      const read = lib.readText(bytes);
      return read ? { ...holds, encoding: read.encoding } : holds;
    }
    if (holds.form !== 'binary') {
      return holds;
    }
    const signature = SIGNATURES.find(([start]) => [...start].every((c, i) => bytes[i] === c.charCodeAt(0)));
    return { ...holds, looksLike: signature ? signature[1] : null };
  }

  // ---- Bytes to text and back ---------------------------------------------------

  // Text bytes as the text area shows them. `fromTxb`: the bytes are what
  // UNBRIEF makes of a TXB file, where only CR LF is a line break.
  // `encoding` (a text file's, from whatFileHolds) reads UTF-8 and UTF-16,
  // without their byte-order mark; the default is one character per byte.
  function bytesToText(bytes, { fromTxb = false, encoding = 'latin-1' } = {}) {
    if (encoding !== 'latin-1') {
      const label = encoding === 'utf-8-bom' ? 'utf-8' : encoding;
      // Line breaks as for a text file; every other character as it is.
      const decoded = new TextDecoder(label).decode(bytes);
      const crLf = decoded.includes('\r\n');
      return decoded.replace(/\r\n|\r|\n/g, (line) =>
        line.length === 2 ? '\n' : line === '\r' ? String.fromCharCode(LONE_CR) : crLf ? String.fromCharCode(LONE_LF) : '\n'
      );
    }
    const loneLf = fromTxb || lineEndsOf(bytes) === 'crlf';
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
        codes[n++] = loneLf ? LONE_LF : LF;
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

  // How a file's bytes break their lines, as bytesToText shows them: 'lf'
  // where a line feed stands without a carriage return before it and no
  // CR LF does (a file of lone line feeds), else 'crlf' (and for a file with
  // no line break at all).
  function lineEndsOf(bytes) {
    let lf = false;
    for (let i = 0; i < bytes.length; i++) {
      if (bytes[i] === LF) {
        if (i > 0 && bytes[i - 1] === CR) {
          return 'crlf';
        }
        lf = true;
      }
    }
    return lf ? 'lf' : 'crlf';
  }

  // The text as bytes, its line breaks CR LF (or LF alone, where
  // `lineEnds` is 'lf', for a file that had them so); or, where it holds a
  // character that no byte can hold, `refused`: true (refusals() lists them).
  function textToBytes(text, { lineEnds = 'crlf' } = {}) {
    const bytes = new Uint8Array(text.length * 2);
    let n = 0;
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c === LF) {
        if (lineEnds !== 'lf') {
          bytes[n++] = CR;
        }
        bytes[n++] = LF;
      } else if (c <= 0xff) {
        bytes[n++] = c;
      } else if (c === LONE_CR) {
        bytes[n++] = CR;
      } else if (c === LONE_LF) {
        bytes[n++] = LF;
      } else {
        return { refused: true };
      }
    }
    return { bytes: bytes.slice(0, n) };
  }

  // ---- Places in the text ---------------------------------------------------------
  //
  // A place is a line and a column from 1, counting characters (a character
  // beyond U+FFFF is one), as the caret indicator shows it.

  // The place of the character at `index` (a UTF-16 offset), or of the
  // caret standing there.
  function placeAt(text, index) {
    let line = 1;
    let start = 0;
    for (let at = text.indexOf('\n'); at !== -1 && at < index; at = text.indexOf('\n', at + 1)) {
      line++;
      start = at + 1;
    }
    let column = 1;
    for (let i = start; i < index; i++) {
      const c = text.charCodeAt(i);
      if (!(c >= 0xdc00 && c <= 0xdfff && i > start && isHighSurrogate(text.charCodeAt(i - 1)))) {
        column++;
      }
    }
    return { line, column };
  }

  const isHighSurrogate = (c) => c >= 0xd800 && c <= 0xdbff;

  // Calls `visit(codePoint, index, line, column)` for each character of
  // `text` but line breaks.
  function eachCharacter(text, visit) {
    let line = 1;
    let column = 0;
    for (let i = 0; i < text.length; i++) {
      const c = text.charCodeAt(i);
      if (c === LF) {
        line++;
        column = 0;
        continue;
      }
      column++;
      const codePoint = isHighSurrogate(c) ? text.codePointAt(i) : c;
      visit(codePoint, i, line, column);
      if (codePoint > 0xffff) {
        i++;
      }
    }
  }

  // Every kind of character in `text` that no byte can hold, in the order
  // they first occur: each { character, codePoint, count, index, line,
  // column } of its first occurrence, and `stand`, what can stand in for it
  // in ASCII, or null.
  function refusals(text) {
    const found = new Map();
    eachCharacter(text, (codePoint, index, line, column) => {
      if (codePoint <= 0xff || codePoint === LONE_CR || codePoint === LONE_LF) {
        return;
      }
      const seen = found.get(codePoint);
      if (seen) {
        seen.count++;
      } else {
        const character = String.fromCodePoint(codePoint);
        found.set(codePoint, { character, codePoint, count: 1, index, line, column, stand: ASCII_FOR.get(character) ?? null });
      }
    });
    return [...found.values()];
  }

  // Typographic characters and what stands for them in ASCII. The no-break
  // space is Latin-1, and would be saved, but shows in the game as what the
  // font makes of byte A0.
  const ASCII_FOR = new Map([
    ...[...'\u2010\u2011\u2012\u2013\u2014\u2015\u2212\u2043\ufe58\ufe63\uff0d'].map((c) => [c, '-']),
    ...[...'\u201c\u201d\u201e\u201f\u2033\u2036\u301d\u301e\uff02'].map((c) => [c, '"']),
    ...[...'\u2018\u2019\u201a\u201b\u2032\u2035\uff07'].map((c) => [c, "'"]),
    ...[...'\u00a0\u2000\u2001\u2002\u2003\u2004\u2005\u2006\u2007\u2008\u2009\u200a\u202f\u205f\u3000'].map((c) => [c, ' ']),
    ...[...'\u200b\u200c\u200d\u2060\ufeff'].map((c) => [c, '']),
    ['\u2026', '...'],
    ['\u2022', '*'],
    ['\u2039', '<'],
    ['\u203a', '>'],
    ['\u2044', '/'],
    ['\u20ac', 'EUR'],
    ['\u2122', '(TM)'],
    ['\u2190', '<-'],
    ['\u2192', '->'],
  ]);

  const TYPOGRAPHIC = new RegExp(`[${[...ASCII_FOR.keys()].map((c) => `\\u${hex(c.charCodeAt(0)).slice(2)}`).join('')}]`, 'g');

  // `text` with every character of ASCII_FOR replaced: { text, replaced:
  // [{ character, codePoint, stand, count }] in the order first met, and
  // `from`, `to`, the span of `text` that changed } (from > to where
  // nothing did).
  function replaceTypographic(text) {
    const replaced = new Map();
    let from = text.length;
    let to = -1;
    const out = text.replace(TYPOGRAPHIC, (c, at) => {
      const stand = ASCII_FOR.get(c);
      const seen = replaced.get(c);
      if (seen) {
        seen.count++;
      } else {
        replaced.set(c, { character: c, codePoint: c.codePointAt(0), stand, count: 1 });
      }
      from = Math.min(from, at);
      to = at + 1;
      return stand;
    });
    return { text: out, replaced: [...replaced.values()], from, to };
  }

  // ---- Messages ---------------------------------------------------------------------

  // A character as messages name it: “—” (U+2014), or only its code where
  // it would not show (controls, spaces, marks and the like).
  function named(codePoint) {
    const character = String.fromCodePoint(codePoint);
    return /^[\p{C}\p{Z}\p{M}]$/u.test(character) ? hex(codePoint) : `“${character}” (${hex(codePoint)})`;
  }

  // A name or a short text as messages quote it: each character that would
  // not show (but the space) as its code, in brackets.
  const visible = (text) => text.replace(/[\p{C}\p{Z}\p{M}]/gu, (c) => (c === ' ' ? c : `[${hex(c.codePointAt(0))}]`));

  const place = (at) => `line ${at.line}, column ${at.column}`;
  const times = (count) => (count === 1 ? 'once' : count === 2 ? 'twice' : `${count} times`);

  // What a refusal list says first.
  // `stopped`: what the refusal stopped, as 'saved', 'removed', ...
  function refusalHeading(found, stopped = 'saved') {
    const again = { saved: 'save again', removed: 'remove again', extracted: 'extract again', added: 'add again', replaced: 'replace again', renamed: 'rename again', kept: 'go on' }[stopped] ?? 'try again';
    return (
      `Not ${stopped}: ${found.length === 1 ? 'one kind of character' : `${found.length} kinds of character`} in ` +
      'the text no byte can hold. A TXB file keeps one byte per character: replace ' +
      (found.length === 1 ? 'it' : 'them') +
      `, then ${again}. Choose one to find it in the text.`
    );
  }

  // One entry of that list.
  function refusalEntry(refused) {
    return `${named(refused.codePoint)}: ${times(refused.count)}, first at ${place(refused)}`;
  }

  // What the ASCII replacement says it did.
  function replacementMessage(replaced) {
    if (replaced.length === 0) {
      return 'There were no typographic characters to replace.';
    }
    const total = replaced.reduce((sum, r) => sum + r.count, 0);
    const each = replaced.map((r) => `${named(r.codePoint)} ${times(r.count)} by ${r.stand === '' ? 'nothing' : `“${r.stand}”`}`);
    return `Replaced ${total} typographic ${total === 1 ? 'character' : 'characters'} with ASCII: ${each.join('; ')}.`;
  }

  // The characters of the text that do not come back as they are after
  // saving as TXB and opening again, or that the game may show otherwise:
  // the first of each kind, its place, and how many there are.
  function changesOnRoundTrip(text) {
    const found = new Map();
    eachCharacter(text, (c, index, line, column) => {
      const kind =
        c === BECOMES_LINE_BREAK
          ? 'line-break'
          : c === LONE_CR
            ? 'lone-cr'
            : c === LONE_LF
              ? 'lone-lf'
              : c >= 0x80 && c <= 0xff
                ? 'beyond-ascii'
                : null;
      if (kind !== null) {
        const seen = found.get(kind);
        if (seen) {
          seen.count++;
        } else {
          found.set(kind, { kind, codePoint: c, line, column, count: 1 });
        }
      }
    });
    return [...found.values()];
  }

  const more = (at) => (at.count > 1 ? ` (${at.count} in all)` : '');
  const mark = (codePoint) => String.fromCharCode(codePoint);

  function changeMessage(change) {
    const at = `Line ${change.line}, column ${change.column}`;
    switch (change.kind) {
      case 'line-break':
        return (
          `${at}: the character ${hex(BECOMES_LINE_BREAK)} (byte ${byteHex(BECOMES_LINE_BREAK)}) turns into a ` +
          `line break in a TXB file${more(change)}.`
        );
      case 'lone-cr':
        return `${at}: ${mark(LONE_CR)}, a carriage return on its own, is dropped in a TXB file${more(change)}.`;
      case 'lone-lf':
        return `${at}: ${mark(LONE_LF)}, a line feed on its own, becomes a line break in a TXB file${more(change)}.`;
      default:
        return change.count === 1
          ? `${at}: ${named(change.codePoint)}, beyond ASCII, is saved as one byte (Latin-1); ` +
              'the game may show it differently.'
          : `${at}: ${named(change.codePoint)} and ${change.count - 1} more ` +
              `${change.count === 2 ? 'character' : 'characters'} beyond ASCII are saved as one ` +
              'byte each (Latin-1); the game may show them differently.';
    }
  }

  const api = {
    isTxbName,
    baseName,
    savedName,
    whatFileHolds,
    bytesToText,
    textToBytes,
    lineEndsOf,
    placeAt,
    refusals,
    replaceTypographic,
    named,
    visible,
    refusalHeading,
    refusalEntry,
    replacementMessage,
    changesOnRoundTrip,
    changeMessage,
  };
  if (typeof module === 'object' && module.exports) {
    module.exports = api;
  } else {
    scope.txbText = api;
  }
})(globalThis);
