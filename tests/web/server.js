// Serves build/web on 127.0.0.1 for the browser tests. With the stub, /quavel.js is the stand-in
// module and POST /__native runs the native quavel-cli on what the stand-in sends.
'use strict';

const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { spawnSync } = require('node:child_process');

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css',
  '.wasm': 'application/wasm', '.png': 'image/png', '.svg': 'image/svg+xml', '.json': 'application/json',
};

function listFiles(dir, prefix, out) {
  for (const name of fs.readdirSync(dir).sort()) {
    const full = path.join(dir, name);
    if (fs.statSync(full).isDirectory()) listFiles(full, prefix + name + '/', out);
    else out.push({ path: prefix + name, data: fs.readFileSync(full) });
  }
  return out;
}

// The request: { args, cwd, inputs: [{path, id}] }, each id one that /__upload answered.
function runNative(cli, uploads, body) {
  const head = JSON.parse(body.toString('utf8'));
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'quavel-web-'));
  try {
    fs.mkdirSync(path.join(tmp, 'in'));
    fs.mkdirSync(path.join(tmp, 'out'));
    for (const f of head.inputs) fs.symlinkSync(path.join(uploads, f.id), path.join(tmp, f.path));
    const args = head.args.map((a) => (a.startsWith('/in/') || a.startsWith('/out/') ? tmp + a : a));
    const run = spawnSync(cli, args, { cwd: tmp + head.cwd, maxBuffer: 1 << 30 });
    const unmap = (buffer) => buffer.toString('utf8').split(tmp).join('');
    const lines = (text) => (text === '' ? [] : text.replace(/\n$/, '').split('\n'));
    const files = listFiles(path.join(tmp, 'out'), '/out/', []);
    const reply = {
      status: run.status === null ? 1 : run.status,
      stdout: lines(unmap(run.stdout)), stderr: lines(unmap(run.stderr)),
      files: files.map((f) => ({ path: f.path, size: f.data.length })),
    };
    const replyHead = Buffer.from(JSON.stringify(reply));
    const size = Buffer.alloc(4);
    size.writeUInt32LE(replyHead.length, 0);
    return Buffer.concat([size, replyHead, ...files.map((f) => f.data)]);
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
}

function start({ root, stub, cli }) {
  const uploads = fs.mkdtempSync(path.join(os.tmpdir(), 'quavel-uploads-'));
  let uploadCount = 0;
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (process.env.QUAVEL_WEB_DEBUG) console.error(new Date().toISOString(), req.method, req.url);
    if (req.method === 'POST' && url.pathname === '/__upload' && stub) {
      const id = String(++uploadCount);
      req.pipe(fs.createWriteStream(path.join(uploads, id))).on('finish', () => res.end(id));
      return;
    }
    if (req.method === 'POST' && url.pathname === '/__native' && stub) {
      const chunks = [];
      req.on('data', (c) => chunks.push(c));
      req.on('end', () => {
        const reply = runNative(cli, uploads, Buffer.concat(chunks));
        res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
        res.end(reply);
      });
      return;
    }
    // /without-module/ is the site with its module missing, as a host that lost it would serve it.
    const withoutModule = url.pathname.startsWith('/without-module/');
    const pathname = withoutModule ? url.pathname.slice('/without-module'.length) : url.pathname;
    let file = path.join(root, path.normalize(pathname === '/' ? '/index.html' : pathname));
    if (withoutModule && /^\/quavel\.(js|wasm)$/.test(pathname)) file = '';
    else if (stub && url.pathname === '/quavel.js') file = path.join(__dirname, 'stub', 'quavel.js');
    else if (stub && url.pathname === '/quavel.wasm') file = '';
    if (!file.startsWith(root) && !file.startsWith(__dirname) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      const close = () => new Promise((r) => server.close(r)).then(() => fs.rmSync(uploads, { recursive: true, force: true }));
      resolve({ url: `http://127.0.0.1:${server.address().port}/`, close });
    });
  });
}

module.exports = { start };
