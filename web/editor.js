// The text area: what it shows and whether that differs from what was
// opened or last saved, the caret's line and column, the characters no byte
// can hold (listed, found, replaced), and Tab typing a tab. It knows nothing
// of files: the page tells it what to show, and hears of every edit.
(function (scope) {
  'use strict';

  const T = scope.txbText;
  const ui = scope.txbUi;
  const textArea = ui.$('text');
  const textLabel = ui.$('text-label');
  const saveButtons = [ui.$('save-txb'), ui.$('save-text')];

  // The text as it was opened or last saved, to tell an unsaved edit; null
  // for a text that was never saved (a recovered one).
  let savedText = '';
  const editListeners = [];
  const settleListeners = [];

  // Reading a text area's value after an edit costs the browser time in
  // the text's length (a few milliseconds for a MiB), so a key does not:
  // an edit is told at once, to those who need no more than that it
  // happened, and the caret's place, and whether the text differs, are
  // worked out on the next frame, or once typing pauses in a long text.
  const LONG_TEXT = 1 << 17;
  const PAUSE = 150;
  let knownLength = 0;
  let settleTimer = 0;
  let settleFrame = 0;

  function edited() {
    editListeners.forEach((listener) => listener());
    queueCaret();
  }

  function queueCaret() {
    clearTimeout(settleTimer);
    cancelAnimationFrame(settleFrame);
    if (knownLength > LONG_TEXT) {
      settleTimer = setTimeout(settle, PAUSE);
    } else {
      settleFrame = requestAnimationFrame(settle);
    }
  }

  function settle() {
    const text = textArea.value;
    knownLength = text.length;
    // With a selection, where it starts: the place messages name.
    const { selectionStart: from, selectionEnd: to } = textArea;
    const at = T.placeAt(text, from);
    const selected = to > from ? ` (${[...text.slice(from, to)].length} selected)` : '';
    ui.$('caret').textContent = `Line ${at.line}, column ${at.column}${selected}`;
    settleListeners.forEach((listener) => listener());
  }

  // Selects `from` to `to` in the text area, and scrolls it into view.
  function select(from, to) {
    textArea.focus();
    textArea.setSelectionRange(from, to);
    const lineHeight = parseFloat(getComputedStyle(textArea).lineHeight);
    const { line } = T.placeAt(textArea.value, from);
    const top = (line - 1) * lineHeight;
    if (top < textArea.scrollTop || top + lineHeight > textArea.scrollTop + textArea.clientHeight) {
      textArea.scrollTop = Math.max(0, top - textArea.clientHeight / 2);
    }
    // Across: where the line's text up to the selection ends, in the font's width.
    const lineStart = textArea.value.lastIndexOf('\n', from - 1) + 1;
    const left = measure(textArea.value.slice(lineStart, from));
    if (left < textArea.scrollLeft || left > textArea.scrollLeft + textArea.clientWidth - 40) {
      textArea.scrollLeft = Math.max(0, left - textArea.clientWidth / 2);
    }
    queueCaret();
  }

  let ruler = null;
  function measure(text) {
    ruler ??= document.createElement('canvas').getContext('2d');
    const style = getComputedStyle(textArea);
    ruler.font = `${style.fontSize} ${style.fontFamily}`;
    const tab = ' '.repeat(parseInt(style.tabSize, 10) || 8);
    return ruler.measureText(text.replace(/\t/g, tab)).width;
  }

  // Types `text` over the selection as the user would, so that undo takes
  // it back; false where the browser has no such command.
  function typeOver(text) {
    return text === '' ? document.execCommand('delete') : document.execCommand('insertText', false, text);
  }

  // Shows `text` under `label`, as saved unless `unsaved`.
  function show(text, label, { unsaved = false } = {}) {
    textArea.value = text;
    savedText = unsaved ? null : text;
    knownLength = text.length;
    textLabel.textContent = label;
    textArea.setSelectionRange(0, 0);
    textArea.scrollTop = 0;
    textArea.scrollLeft = 0;
    queueCaret();
  }

  function setEnabled(enabled) {
    textArea.disabled = !enabled;
    saveButtons.forEach((b) => (b.disabled = !enabled));
  }

  // ---- Characters no byte can hold ---------------------------------------------------

  // Lists every kind of character in the text that no byte can hold, each
  // a button that finds it, with the ASCII replacement where it helps.
  // `stopped`: what the refusal stopped ('saved', 'removed', ...).
  function showRefusals(stopped = 'saved') {
    const found = T.refusals(textArea.value);
    ui.alertBox.replaceChildren(ui.paragraph(T.refusalHeading(found, stopped)));
    const list = document.createElement('ul');
    list.className = 'refusals';
    for (const refused of found) {
      const item = document.createElement('li');
      item.append(ui.button(T.refusalEntry(refused), () => find(refused.character)));
      list.append(item);
    }
    ui.alertBox.append(list);
    if (found.some((f) => f.stand !== null)) {
      const bar = document.createElement('div');
      bar.className = 'bar';
      bar.append(ui.button('Replace typographic characters with ASCII', replaceTypographic));
      ui.alertBox.append(bar);
    }
  }

  // Selects the first `character` in the text, or the next one where one
  // is selected already.
  function find(character) {
    const text = textArea.value;
    const selected = text.slice(textArea.selectionStart, textArea.selectionEnd) === character;
    let at = text.indexOf(character, selected ? textArea.selectionEnd : 0);
    if (at < 0) {
      at = text.indexOf(character);
    }
    if (at < 0) {
      ui.status([`${T.named(character.codePointAt(0))} is no longer in the text.`]);
      return;
    }
    select(at, at + character.length);
  }

  function replaceTypographic() {
    const before = textArea.value;
    const done = T.replaceTypographic(before);
    if (done.replaced.length > 0) {
      // Only the span that changes is typed over, as one step of undo.
      const tail = before.length - done.to;
      textArea.focus();
      textArea.setSelectionRange(done.from, done.to);
      if (!typeOver(done.text.slice(done.from, done.text.length - tail)) || textArea.value !== done.text) {
        textArea.value = done.text;
      }
      textArea.setSelectionRange(done.from, done.from);
    }
    const undo = done.replaced.length > 0 ? ' Ctrl+Z (⌘Z) takes it back.' : '';
    ui.status([T.replacementMessage(done.replaced) + undo]);
    if (T.textToBytes(textArea.value).refused) {
      showRefusals();
    } else {
      ui.clearAlert();
    }
    edited();
  }

  // ---- Typing -------------------------------------------------------------------------

  textArea.addEventListener('input', edited);
  for (const type of ['keyup', 'pointerup', 'select', 'focus']) {
    textArea.addEventListener(type, queueCaret);
  }
  document.addEventListener('selectionchange', queueCaret);

  // Tab types a tab; Escape, then Tab, moves on, as in code editors.
  let tabMovesOn = false;
  textArea.addEventListener('keydown', (event) => {
    if (event.key === 'Escape') {
      tabMovesOn = true;
      return;
    }
    if (event.key === 'Tab' && !event.shiftKey && !event.ctrlKey && !event.altKey && !event.metaKey && !tabMovesOn) {
      event.preventDefault();
      if (!typeOver('\t')) {
        const at = textArea.selectionStart;
        textArea.setRangeText('\t', at, textArea.selectionEnd, 'end');
        edited();
      }
    }
    if (event.key !== 'Shift') {
      tabMovesOn = false;
    }
  });
  textArea.addEventListener('blur', () => (tabMovesOn = false));

  scope.txbEditor = {
    show,
    setEnabled,
    showRefusals,
    value: () => textArea.value,
    isEmpty: () => textArea.value === '',
    // Whether the text differs from what was opened or last saved.
    differs: () => textArea.value !== savedText,
    // The text shown now is what was saved (`text`, where the caller has it).
    markSaved: (text = textArea.value) => {
      savedText = text;
    },
    // `listener()` hears of every edit at once, reading nothing of the text.
    onEdit: (listener) => editListeners.push(listener),
    // `listener()` hears once an edit, or a move of the caret, has settled.
    onSettle: (listener) => settleListeners.push(listener),
  };
})(globalThis);
