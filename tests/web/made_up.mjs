// HOG archives made here byte by byte, from the format's description, for
// the page's tests.

// An entry header: the name padded with NUL to 13 bytes, then the size,
// least significant byte first.
export function header(name, size) {
  const h = Buffer.alloc(17);
  h.write(name, 'latin1');
  h.writeUInt32LE(size, 13);
  return h;
}

// "DHF", then each [name, data] entry (data a string of bytes or a Buffer).
export const archiveOf = (entries) =>
  Buffer.concat([
    Buffer.from('DHF'),
    ...entries.flatMap(([name, data]) => [header(name, data.length), Buffer.from(data, 'latin1')]),
  ]);
