// The sketch folder's zip: readable by Python's zipfile and unzip, every entry's bytes and CRC-32
// as written, names in UTF-8.
'use strict';

const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { crc32, makeZip } = require('../../web/zip.js');

test('CRC-32 of the check string is the standard check value', () => {
  assert.strictEqual(crc32(new TextEncoder().encode('123456789')), 0xcbf43926);
  assert.strictEqual(crc32(new Uint8Array(0)), 0);
});

test('a zip of a sketch folder reads back entry for entry', async () => {
  const entries = [
    { name: 'bell/bell.ino', data: new TextEncoder().encode('#include "bell.h"\nvoid setup() {}\nvoid loop() {}\n') },
    { name: 'bell/bell.h', data: Uint8Array.from({ length: 100000 }, (_, i) => (i * 7919) & 0xff) },
    { name: 'bell/Überraschung.h', data: new Uint8Array(0) },
  ];
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'quavel-zip-'));
  const file = path.join(dir, 'bell.zip');
  fs.writeFileSync(file, Buffer.from(await makeZip(entries).arrayBuffer()));
  const listing = JSON.parse(execFileSync('python3', ['-c', `
import json, sys, zipfile, hashlib
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
print(json.dumps([[i.filename, i.compress_type, hashlib.sha256(z.read(i)).hexdigest()] for i in z.infolist()]))
`, file]).toString());
  const sha = (data) => require('node:crypto').createHash('sha256').update(data).digest('hex');
  assert.deepStrictEqual(listing, entries.map((e) => [e.name, 0, sha(e.data)]));
  execFileSync('unzip', ['-tq', file]);
  fs.rmSync(dir, { recursive: true });
});
