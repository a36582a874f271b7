// A stand-in for the WebAssembly module with its interface (QuavelModule({print, printErr}) ->
// { FS, callMain }) for testing the page without it: callMain hands the arguments and the input
// files to the test server in synchronous requests (allowed in a worker), which runs the native
// quavel-cli on them and sends back its status, its output and the files it wrote.
'use strict';

// The worker writes the same input array for every command: each is sent to the server once.
const uploaded = new WeakMap();

function upload(data) {
  if (!uploaded.has(data)) {
    const request = new XMLHttpRequest();
    request.open('POST', '/__upload', false);
    request.send(new Blob([data]));
    if (request.status !== 200) throw new Error('the test server did not take the input: ' + request.status);
    uploaded.set(data, request.responseText);
  }
  return uploaded.get(data);
}

function QuavelModule(options) {
  const files = new Map();
  const dirs = new Set(['/']);
  let cwd = '/';
  const DIR_MODE = 0o40755;
  const FILE_MODE = 0o100644;
  const absolute = (path) => (path.startsWith('/') ? path : (cwd === '/' ? '/' : cwd + '/') + path);

  const FS = {
    mkdir(path) { dirs.add(absolute(path)); },
    chdir(path) { cwd = absolute(path); },
    writeFile(path, data) {
      files.set(absolute(path), typeof data === 'string' ? new TextEncoder().encode(data) : data);
    },
    readFile(path) {
      const data = files.get(absolute(path));
      if (!data) throw new Error('ENOENT ' + path);
      return data;
    },
    readdir(path) {
      const dir = absolute(path).replace(/\/$/, '') + '/';
      const names = new Set(['.', '..']);
      for (const p of [...files.keys(), ...dirs]) {
        if (p.startsWith(dir) && p.length > dir.length) names.add(p.slice(dir.length).split('/')[0]);
      }
      return [...names];
    },
    stat(path) {
      const p = absolute(path);
      if (dirs.has(p)) return { mode: DIR_MODE, size: 4096 };
      if (files.has(p)) return { mode: FILE_MODE, size: files.get(p).length };
      for (const f of files.keys()) if (f.startsWith(p + '/')) return { mode: DIR_MODE, size: 4096 };
      throw new Error('ENOENT ' + path);
    },
    isDir(mode) { return (mode & 0o170000) === 0o040000; },
  };

  function callMain(args) {
    const inputs = [];
    for (const [path, data] of files) if (path.startsWith('/in/')) inputs.push({ path, id: upload(data) });
    const body = JSON.stringify({ args, cwd, inputs });

    const request = new XMLHttpRequest();
    request.open('POST', '/__native', false);
    request.responseType = 'arraybuffer';
    request.send(body);
    if (request.status !== 200) throw new Error('the test server did not run quavel-cli: ' + request.status);
    const reply = new Uint8Array(request.response);
    const length = new DataView(reply.buffer).getUint32(0, true);
    const result = JSON.parse(new TextDecoder().decode(reply.subarray(4, 4 + length)));
    let at = 4 + length;
    for (const f of result.files) {
      files.set(f.path, reply.slice(at, at + f.size));
      at += f.size;
    }
    for (const line of result.stdout) options.print(line);
    for (const line of result.stderr) options.printErr(line);
    return result.status;
  }

  return Promise.resolve({ FS, callMain });
}
