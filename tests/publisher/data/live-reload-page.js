// A page of the local site server, as a browser would run it: the site's
// live-reload script with the few browser objects it uses. Its socket speaks
// the WebSocket protocol over a plain TCP connection and sends the Origin a
// browser sends for the page.
// Arguments: script path, HTTP port, source file of the page, its version.
// Prints "listening" once the socket is open, "closed <code>" when it
// closes and "reloaded" when the page reloads (then ends). Lines "hide" and
// "show" on its input hide the page and show it again, as switching tabs
// does.
'use strict';
const fs = require('fs');
const net = require('net');
const crypto = require('crypto');

const [scriptPath, httpPort, sourceFile, version] = process.argv.slice(2);
const origin = 'http://127.0.0.1:' + httpPort;

class PageSocket {
  constructor(url) {
    const address = new URL(url);
    this.readyState = 0;
    this.listeners = { open: [], message: [], close: [], error: [] };
    this.closeCode = 1006;
    const key = crypto.randomBytes(16).toString('base64');
    let pending = Buffer.alloc(0);
    this.connection = net.connect(Number(address.port), address.hostname, () => {
      this.connection.write('GET ' + address.pathname + address.search + ' HTTP/1.1\r\nHost: ' + address.host +
        '\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ' + key +
        '\r\nSec-WebSocket-Version: 13\r\nOrigin: ' + origin + '\r\n\r\n');
    });
    this.connection.on('data', (data) => {
      pending = Buffer.concat([pending, data]);
      if (this.readyState === 0) {
        const end = pending.indexOf('\r\n\r\n');
        if (end < 0) return;
        const head = pending.slice(0, end).toString();
        pending = pending.slice(end + 4);
        if (!/^HTTP\/1\.1 101/.test(head)) {
          this.connection.destroy();
          return;
        }
        this.readyState = 1;
        this.emit('open', {});
      }
      for (;;) {
        if (pending.length < 2) return;
        const opcode = pending[0] & 0x0f;
        let length = pending[1] & 0x7f;
        let offset = 2;
        if (length === 126) {
          if (pending.length < 4) return;
          length = pending.readUInt16BE(2);
          offset = 4;
        } else if (length === 127) {
          if (pending.length < 10) return;
          length = Number(pending.readBigUInt64BE(2));
          offset = 10;
        }
        if (pending.length < offset + length) return;
        const payload = pending.slice(offset, offset + length);
        pending = pending.slice(offset + length);
        if (opcode === 1) this.emit('message', { data: payload.toString() });
        else if (opcode === 8) {
          this.closeCode = payload.length >= 2 ? payload.readUInt16BE(0) : 1005;
          this.connection.end();
        }
      }
    });
    this.connection.on('error', () => {});
    this.connection.on('close', () => {
      this.readyState = 3;
      this.emit('close', { code: this.closeCode });
    });
  }
  addEventListener(type, listener) { this.listeners[type].push(listener); }
  emit(type, event) { this.listeners[type].slice().forEach((listener) => listener(event)); }
  send(text) {
    const payload = Buffer.from(text);
    const mask = crypto.randomBytes(4);
    const masked = Buffer.from(payload.map((byte, i) => byte ^ mask[i % 4]));
    this.connection.write(Buffer.concat([Buffer.from([0x81, 0x80 | payload.length]), mask, masked]));
  }
}

const storage = new Map();
global.window = global;
window.live_reload_plugin = { enabled: true, source_file: sourceFile, project_last_modified: version };
window.site_builder_plugin = {};
window.WebSocket = function (url) {
  const socket = new PageSocket(url);
  socket.addEventListener('open', () => console.log('listening'));
  socket.addEventListener('close', (event) => console.log('closed ' + event.code));
  return socket;
};
const serverFetch = global.fetch;
window.fetch = (path) => serverFetch('http://127.0.0.1:' + httpPort + path);
window.sessionStorage = {
  getItem: (key) => (storage.has(key) ? storage.get(key) : null),
  setItem: (key, value) => storage.set(key, String(value)),
  removeItem: (key) => storage.delete(key),
};
window.location = {
  hostname: '127.0.0.1',
  pathname: '/' + sourceFile.replace(/\.md$/, '.html'),
  reload: () => {
    console.log('reloaded');
    process.exit(0);
  },
};
const documentListeners = [];
window.document = {
  hidden: false,
  documentElement: { scrollHeight: 0 },
  createElement: () => ({ value: '', set innerHTML(text) { this.value = text; } }),
  addEventListener: (type, listener) => { if (type === 'visibilitychange') documentListeners.push(listener); },
};
require('readline').createInterface({ input: process.stdin }).on('line', (line) => {
  if (line !== 'hide' && line !== 'show') return;
  document.hidden = line === 'hide';
  documentListeners.forEach((listener) => listener({}));
  console.log(line === 'hide' ? 'hidden' : 'shown');
});
window.addEventListener = () => {};
window.dispatchEvent = () => true;
window.CustomEvent = function (type, init) { this.type = type; this.detail = init && init.detail; };
window.scrollTo = () => {};
window.scrollY = 0;
window.innerHeight = 0;

eval(fs.readFileSync(scriptPath, 'utf8'));
