// Debian's chromium, headless, driven over the DevTools protocol on a pipe (--remote-debugging-pipe:
// JSON messages, each ended by a NUL, on the child's descriptors 3 and 4). Only what the page's
// tests do: open tabs, load a page, wait for a condition in it, click, type, press keys, pick and
// drop files, read and run script, take a screenshot. The calls are named and behave as
// puppeteer-core's of the same name, so the tests read as such tests usually do; nothing is
// fetched from npm's registry to run them.
'use strict';

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawn } = require('node:child_process');
const { EventEmitter } = require('node:events');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The keys the tests press, as a US keyboard sends them.
const KEYS = {
  Backspace: { keyCode: 8, code: 'Backspace' },
  Tab: { keyCode: 9, code: 'Tab' },
  Enter: { keyCode: 13, code: 'Enter', text: '\r' },
  Escape: { keyCode: 27, code: 'Escape' },
  ' ': { keyCode: 32, code: 'Space', text: ' ' },
  End: { keyCode: 35, code: 'End' },
  Home: { keyCode: 36, code: 'Home' },
  ArrowLeft: { keyCode: 37, code: 'ArrowLeft' },
  ArrowUp: { keyCode: 38, code: 'ArrowUp' },
  ArrowRight: { keyCode: 39, code: 'ArrowRight' },
  ArrowDown: { keyCode: 40, code: 'ArrowDown' },
  '+': { keyCode: 187, code: 'Equal', text: '+' },
  '=': { keyCode: 187, code: 'Equal', text: '=' },
  '-': { keyCode: 189, code: 'Minus', text: '-' },
  '.': { keyCode: 190, code: 'Period', text: '.' },
  ':': { keyCode: 186, code: 'Semicolon', text: ':' },
};

function keyOf(key) {
  if (KEYS[key]) return { key, ...KEYS[key] };
  if (/^[0-9]$/.test(key)) return { key, keyCode: 48 + Number(key), code: 'Digit' + key, text: key };
  if (/^[a-zA-Z]$/.test(key)) return { key, keyCode: key.toUpperCase().charCodeAt(0), code: 'Key' + key.toUpperCase(), text: key };
  throw new Error(`no key definition for ${JSON.stringify(key)}`);
}

// One pipe to the browser: commands with ids, their answers, and the events of each tab's session.
class Connection extends EventEmitter {
  constructor(write, read) {
    super();
    this.write = write;
    this.next = 1;
    this.pending = new Map();
    let buffered = Buffer.alloc(0);
    read.on('data', (chunk) => {
      buffered = Buffer.concat([buffered, chunk]);
      for (let end = buffered.indexOf(0); end >= 0; end = buffered.indexOf(0)) {
        const message = JSON.parse(buffered.subarray(0, end).toString('utf8'));
        buffered = buffered.subarray(end + 1);
        this.dispatch(message);
      }
    });
    read.on('close', () => this.fail(new Error('the browser closed its DevTools pipe')));
  }

  dispatch(message) {
    if (message.id !== undefined) {
      const waiting = this.pending.get(message.id);
      if (!waiting) return;
      this.pending.delete(message.id);
      if (message.error) waiting.reject(new Error(`${waiting.method}: ${message.error.message}${message.error.data ? ' (' + message.error.data + ')' : ''}`));
      else waiting.resolve(message.result);
    } else {
      this.emit(`${message.sessionId || ''}:${message.method}`, message.params);
    }
  }

  fail(error) {
    for (const waiting of this.pending.values()) waiting.reject(error);
    this.pending.clear();
  }

  send(method, params = {}, sessionId) {
    const id = this.next++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject, method });
      this.write.write(JSON.stringify(message) + '\0');
    });
  }
}

// A node in the page, held by its remote object id.
class ElementHandle {
  constructor(page, objectId) {
    this.page = page;
    this.objectId = objectId;
  }

  // fn(element, ...args) in the page, as $eval calls it.
  async call(fn, ...args) {
    const r = await this.page.send('Runtime.callFunctionOn', {
      objectId: this.objectId, functionDeclaration: `function (...args) { return (${fn})(this, ...args); }`,
      arguments: args.map((value) => ({ value })),
      returnByValue: true, awaitPromise: true,
    });
    if (r.exceptionDetails) throw new Error(describe(r.exceptionDetails));
    return r.result.value;
  }

  async uploadFile(...files) {
    await this.page.send('DOM.setFileInputFiles', { objectId: this.objectId, files: files.map((f) => path.resolve(f)) });
  }

  boundingBox() {
    return this.call((e) => {
      const r = e.getBoundingClientRect();
      return r.width || r.height ? { x: r.x, y: r.y, width: r.width, height: r.height } : null;
    });
  }
}

function describe(details) {
  return (details.exception && details.exception.description) || details.text || 'script error';
}

class Page extends EventEmitter {
  constructor(connection, targetId, sessionId) {
    super();
    this.connection = connection;
    this.targetId = targetId;
    this.sessionId = sessionId;
    this.keyboard = {
      press: (key) => this.press(key),
      type: (text) => this.typeText(text),
    };
    this.mouse = {
      dragEnter: (at, data) => this.send('Input.dispatchDragEvent', { type: 'dragEnter', x: at.x, y: at.y, data }),
      dragOver: (at, data) => this.send('Input.dispatchDragEvent', { type: 'dragOver', x: at.x, y: at.y, data }),
      drop: (at, data) => this.send('Input.dispatchDragEvent', { type: 'drop', x: at.x, y: at.y, data }),
    };
    connection.on(`${sessionId}:Runtime.exceptionThrown`, (p) => this.emit('pageerror', new Error(describe(p.exceptionDetails))));
  }

  send(method, params) {
    return this.connection.send(method, params, this.sessionId);
  }

  createCDPSession() {
    return Promise.resolve({ send: (method, params) => this.send(method, params) });
  }

  setViewport({ width, height, deviceScaleFactor }) {
    return this.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: deviceScaleFactor || 1, mobile: false });
  }

  async goto(url, { timeout = 30000 } = {}) {
    const loaded = new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`${url} did not load in ${timeout} ms`)), timeout);
      this.connection.once(`${this.sessionId}:Page.loadEventFired`, () => { clearTimeout(timer); resolve(); });
    });
    const r = await this.send('Page.navigate', { url });
    if (r.errorText) throw new Error(`${url}: ${r.errorText}`);
    await loaded;
  }

  // fn runs in the page with args (JSON values); its value comes back (awaited if a promise).
  async evaluate(fn, ...args) {
    const expression = typeof fn === 'function' ? `(${fn})(${args.map((a) => JSON.stringify(a)).join(',')})` : String(fn);
    const r = await this.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true, userGesture: true });
    if (r.exceptionDetails) throw new Error(describe(r.exceptionDetails));
    return r.result.value;
  }

  async waitForFunction(fn, { polling = 100, timeout = 30000 } = {}, ...args) {
    const deadline = Date.now() + timeout;
    for (;;) {
      if (await this.evaluate(fn, ...args)) return;
      if (Date.now() > deadline) throw new Error(`waited ${timeout} ms in vain for ${String(fn).replace(/\s+/g, ' ')}`);
      await sleep(polling);
    }
  }

  async $(selector) {
    const r = await this.send('Runtime.evaluate', { expression: `document.querySelector(${JSON.stringify(selector)})` });
    if (r.exceptionDetails) throw new Error(describe(r.exceptionDetails));
    return r.result.objectId ? new ElementHandle(this, r.result.objectId) : null;
  }

  async element(selector) {
    const handle = await this.$(selector);
    if (!handle) throw new Error(`no element matches ${selector}`);
    return handle;
  }

  async $eval(selector, fn, ...args) {
    return (await this.element(selector)).call(fn, ...args);
  }

  $$eval(selector, fn, ...args) {
    return this.evaluate(`(${fn})(Array.from(document.querySelectorAll(${JSON.stringify(selector)})), ...${JSON.stringify(args)})`);
  }

  async focus(selector) {
    await this.$eval(selector, (e) => e.focus());
  }

  // Where a person clicks: the middle of the element, brought into view first.
  async click(selector, { clickCount = 1 } = {}) {
    const handle = await this.element(selector);
    await handle.call((e) => e.scrollIntoView({ block: 'center', inline: 'center', behavior: 'instant' }));
    const box = await handle.boundingBox();
    if (!box) throw new Error(`${selector} is not visible, so it cannot be clicked`);
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await this.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y });
    for (let n = 1; n <= clickCount; ++n) {
      await this.send('Input.dispatchMouseEvent', { type: 'mousePressed', x, y, button: 'left', buttons: 1, clickCount: n });
      await this.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x, y, button: 'left', buttons: 0, clickCount: n });
    }
  }

  // A choice in a list, with the events a person's choice fires.
  async select(selector, value) {
    return this.$eval(selector, (e, v) => {
      if (!(e instanceof HTMLSelectElement)) throw new Error('not a select element');
      if (!Array.from(e.options).some((o) => o.value === v)) throw new Error(`no option ${v}`);
      e.value = v;
      e.dispatchEvent(new Event('input', { bubbles: true }));
      e.dispatchEvent(new Event('change', { bubbles: true }));
      return [v];
    }, value);
  }

  async press(key) {
    const k = keyOf(key);
    const common = { key: k.key, code: k.code, windowsVirtualKeyCode: k.keyCode, nativeVirtualKeyCode: k.keyCode };
    await this.send('Input.dispatchKeyEvent', { type: k.text ? 'keyDown' : 'rawKeyDown', text: k.text, unmodifiedText: k.text, ...common });
    await this.send('Input.dispatchKeyEvent', { type: 'keyUp', ...common });
  }

  async typeText(text) {
    for (const ch of text) await this.press(ch);
  }

  async type(selector, text) {
    await this.focus(selector);
    await this.typeText(text);
  }

  async screenshot({ path: file, fullPage = false } = {}) {
    const params = { format: 'png' };
    if (fullPage) {
      const m = await this.send('Page.getLayoutMetrics');
      const size = m.cssContentSize || m.contentSize;
      params.captureBeyondViewport = true;
      params.clip = { x: 0, y: 0, width: Math.ceil(size.width), height: Math.ceil(size.height), scale: 1 };
    }
    const shot = Buffer.from((await this.send('Page.captureScreenshot', params)).data, 'base64');
    if (file) fs.writeFileSync(file, shot);
    return shot;
  }

  async close() {
    await this.connection.send('Target.closeTarget', { targetId: this.targetId });
  }
}

class Browser {
  constructor(child, connection, profile) {
    this.child = child;
    this.connection = connection;
    this.profile = profile;
  }

  async newPage() {
    const { targetId } = await this.connection.send('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.connection.send('Target.attachToTarget', { targetId, flatten: true });
    const page = new Page(this.connection, targetId, sessionId);
    await Promise.all([page.send('Page.enable'), page.send('Runtime.enable'), page.send('DOM.enable')]);
    return page;
  }

  async close() {
    const exited = new Promise((resolve) => (this.child.exitCode !== null ? resolve() : this.child.once('exit', resolve)));
    this.connection.send('Browser.close').catch(() => {});
    const timer = setTimeout(() => this.child.kill('SIGKILL'), 5000);
    await exited;
    clearTimeout(timer);
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

// Starts chromium headless with an empty profile and none of its calls home (the machine may have
// no network, and the tests want none).
async function launch({ executablePath = '/usr/bin/chromium', args = [] } = {}) {
  if (!fs.existsSync(executablePath)) throw new Error(`no browser at ${executablePath}: install Debian's chromium`);
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quavel-chromium-'));
  const child = spawn(executablePath, [
    '--headless', '--remote-debugging-pipe', `--user-data-dir=${profile}`, '--disable-gpu', '--hide-scrollbars',
    '--no-first-run', '--no-default-browser-check', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--disable-quic', '--disable-extensions', '--password-store=basic', '--use-mock-keychain',
    ...args, 'about:blank',
  ], { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
  let said = '';
  child.stderr.on('data', (d) => { said = (said + d).slice(-4000); });
  const connection = new Connection(child.stdio[3], child.stdio[4]);
  const started = await Promise.race([
    connection.send('Browser.getVersion'),
    new Promise((resolve) => child.once('exit', () => resolve(null))),
    sleep(30000).then(() => null),
  ]);
  if (!started) {
    child.kill('SIGKILL');
    fs.rmSync(profile, { recursive: true, force: true });
    throw new Error(`${executablePath} did not start: ${said}`);
  }
  return new Browser(child, connection, profile);
}

module.exports = { launch };
