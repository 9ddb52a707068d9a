// The page: opening a file (the file input, or a drop anywhere), the text
// area, and saving as TXB or as text. The conversions are the library's
// (web/codec.js), the text handling web/text.js.
(function () {
  'use strict';

  const { isTxbName, baseName, bytesToText, textToBytes, changesOnRoundTrip, refusalMessage, changeMessage } =
    globalThis.txbText;
  const codecReady = globalThis.createTxbModule().then((wasm) => globalThis.txbCodec(wasm));

  const openInput = document.getElementById('open');
  const textArea = document.getElementById('text');
  const textLabel = document.getElementById('text-label');
  const alertBox = document.getElementById('alert');
  const statusBox = document.getElementById('status');
  let name = 'untitled';

  function tell(box, lines) {
    box.replaceChildren();
    if (lines.length === 1) {
      box.append(document.createElement('p'));
      box.firstChild.textContent = lines[0];
    } else if (lines.length > 1) {
      const list = document.createElement('ul');
      for (const line of lines) {
        const item = document.createElement('li');
        item.textContent = line;
        list.append(item);
      }
      box.append(list);
    }
  }

  const fail = (message) => tell(alertBox, [message]);
  const noteChanges = (text) => tell(statusBox, changesOnRoundTrip(text).map(changeMessage));
  // Resolves once what the page shows now has been painted.
  const painted = () => new Promise((done) => requestAnimationFrame(() => setTimeout(done)));

  async function open(file) {
    tell(alertBox, []);
    // Laying out a long text holds the browser for a moment (about a second
    // for a text of a MiB): say so first.
    tell(statusBox, [`Opening ${file.name}…`]);
    await painted();
    let bytes;
    try {
      bytes = new Uint8Array(await file.arrayBuffer());
    } catch {
      tell(statusBox, []);
      fail(`Can't read ${file.name}.`);
      return;
    }
    const fromTxb = isTxbName(file.name);
    if (fromTxb) {
      bytes = (await codecReady).toText(bytes);
      if (bytes === null) {
        tell(statusBox, []);
        fail(`Not enough memory to open ${file.name}.`);
        return;
      }
    }
    name = baseName(file.name);
    const text = bytesToText(bytes, { fromTxb });
    textArea.value = text;
    textLabel.textContent = `Text of ${file.name}`;
    noteChanges(text);
  }

  // Offers `bytes` as a download called `fileName`.
  function download(bytes, fileName) {
    const url = URL.createObjectURL(new Blob([bytes], { type: 'application/octet-stream' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = fileName;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10000);
  }

  async function save(asTxb) {
    const text = textArea.value;
    const converted = textToBytes(text);
    if (converted.refused) {
      fail(refusalMessage(converted.refused));
      return;
    }
    tell(alertBox, []);
    noteChanges(text);
    if (!asTxb) {
      download(converted.bytes, `${name}.txt`);
      return;
    }
    const txb = (await codecReady).toTxb(converted.bytes);
    if (txb === null) {
      fail('Not enough memory to save this text as TXB.');
      return;
    }
    download(txb, `${name}.txb`);
  }

  openInput.addEventListener('change', () => {
    if (openInput.files.length > 0) {
      open(openInput.files[0]);
    }
  });
  document.getElementById('save-txb').addEventListener('click', () => save(true));
  document.getElementById('save-text').addEventListener('click', () => save(false));

  // A file dropped anywhere on the page is opened.
  let dragDepth = 0;
  const carriesFiles = (event) => [...(event.dataTransfer?.types ?? [])].includes('Files');
  document.addEventListener('dragenter', (event) => {
    if (carriesFiles(event)) {
      dragDepth++;
      document.body.classList.add('dragging');
    }
  });
  document.addEventListener('dragleave', () => {
    dragDepth = Math.max(0, dragDepth - 1);
    if (dragDepth === 0) {
      document.body.classList.remove('dragging');
    }
  });
  document.addEventListener('dragover', (event) => {
    if (carriesFiles(event)) {
      event.preventDefault();
      event.dataTransfer.dropEffect = 'copy';
    }
  });
  document.addEventListener('drop', (event) => {
    dragDepth = 0;
    document.body.classList.remove('dragging');
    const file = event.dataTransfer?.files?.[0];
    if (file) {
      event.preventDefault();
      open(file);
    }
  });
})();
