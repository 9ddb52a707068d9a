// What the page says, and nothing else: messages in its alert and status
// boxes, each with buttons where there is something to do, and questions
// that wait for the user's answer. No state but the boxes themselves.
(function (scope) {
  'use strict';

  const $ = (id) => document.getElementById(id);
  const alertBox = $('alert');
  const statusBox = $('status');
  // What became of the last save, in the bar that stays on screen.
  const saveNoteBox = $('save-note');

  function paragraph(text) {
    const p = document.createElement('p');
    p.textContent = text;
    return p;
  }

  function button(label, run) {
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = label;
    b.addEventListener('click', run);
    return b;
  }

  // The answer of the question in the alert box, while it waits for one.
  let asking = null;

  // What the page scrolls into view lands below the bar that stays at the
  // top of the screen, however tall it grows on a narrow one.
  const toolbar = document.querySelector('.toolbar');
  if (toolbar && typeof ResizeObserver === 'function') {
    new ResizeObserver(() => (document.documentElement.style.scrollPaddingTop = `${toolbar.offsetHeight + 8}px`)).observe(toolbar);
  }
  const inView = (box) => box.scrollIntoView?.({ block: 'nearest' });

  // Shows `lines` in `box` (one paragraph, or a list), then `actions`: a
  // button each, { label, run }. A question it puts out of the alert box is
  // answered null.
  function tell(box, lines, actions = []) {
    if (box === alertBox && asking !== null) {
      const gone = asking;
      asking = null;
      gone(null);
    }
    box.replaceChildren();
    if (lines.length === 1) {
      box.append(paragraph(lines[0]));
    } else if (lines.length > 1) {
      const list = document.createElement('ul');
      for (const line of lines) {
        const item = document.createElement('li');
        item.textContent = line;
        list.append(item);
      }
      box.append(list);
    }
    if (actions.length > 0) {
      const bar = document.createElement('div');
      bar.className = 'bar';
      bar.append(...actions.map(({ label, run }) => button(label, run)));
      box.append(bar);
    }
  }

  // Asks `question` in the alert box and resolves with the `value` of the
  // answer chosen from `answers` ({ label, value }), or null should
  // something else take the alert box first. The focus stays where it was:
  // keys meant for the text go on into it, and never answer; once answered,
  // it goes back there (the answer's button is gone with the question).
  function ask(question, answers) {
    const back = document.activeElement;
    return new Promise((done) => {
      tell(
        alertBox,
        [question],
        answers.map(({ label, value }) => ({
          label,
          run: () => {
            asking = null;
            tell(alertBox, []);
            const to = back instanceof HTMLElement && back.isConnected && back !== document.body ? back : $('text');
            to.focus?.();
            done(value);
          },
        }))
      );
      asking = done;
      // In view, below the bar, without taking the focus from the text.
      inView(alertBox);
    });
  }

  // `action` as an event's handler: what it throws, or the promise it
  // returns rejects with, is said in the alert box with what the page was
  // `doing`, never lost to the console.
  function run(doing, action) {
    const said = (error) => tell(alertBox, [`Something went wrong while ${doing}: ${error?.message ?? error}`]);
    return (...args) => {
      try {
        return Promise.resolve(action(...args)).catch(said);
      } catch (error) {
        said(error);
        return Promise.resolve();
      }
    };
  }

  // `text` as a sentence: one full stop at its end, whatever it ended in.
  const sentence = (text) => `${String(text).replace(/[.\s]+$/, '')}.`;

  scope.txbUi = {
    run,
    sentence,
    $,
    alertBox,
    statusBox,
    paragraph,
    button,
    tell,
    ask,
    // Whether a question waits for its answer in the alert box.
    asking: () => asking !== null,
    // A failure, brought into view, since it may be off screen above
    // the text where the author is typing.
    fail: (message, actions) => {
      tell(alertBox, [message], actions);
      inView(alertBox);
    },
    saveNote: (message) => tell(saveNoteBox, message ? [message] : []),
    clearAlert: () => tell(alertBox, []),
    status: (lines, actions) => tell(statusBox, lines, actions),
    bytesWord: (n) => `${n.toLocaleString('en')} ${n === 1 ? 'byte' : 'bytes'}`,
    // Resolves once what the page shows now has been painted.
    painted: () => new Promise((done) => requestAnimationFrame(() => setTimeout(done))),
  };
})(globalThis);
