// Checks live reload in headless Chromium against a site served by
// `quillory --publisher-cli run`: opens a document's page, changes the
// document on disk, and expects the open page to show the new text without
// being reloaded by hand.
//
//   node live-reload.mjs --base http://127.0.0.1:PORT --page welcome.html
//                        --document PROJECT/Welcome.md --out FOLDER
//                        [--chromium /usr/bin/chromium]
//
// Exits with 0 when the page showed the change, 1 when it did not.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const options = { chromium: '/usr/bin/chromium' };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) options[argv[i].replace(/^--/, '')] = argv[i + 1];
for (const required of ['base', 'page', 'document', 'out']) {
  if (!options[required]) {
    console.error(`live-reload: missing --${required}`);
    process.exit(2);
  }
}

const modules = process.env.SITE_CHECK_MODULES;
const anchor = modules ? path.join(path.resolve(modules), '..', 'resolve-from-here.cjs') : import.meta.url;
const { chromium } = createRequire(anchor)('playwright-core');

const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'quillory-live-reload-'));
const context = await chromium.launchPersistentContext(userDataDir, {
  executablePath: options.chromium,
  headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
});
let status = 1;
const original = fs.readFileSync(options.document);
try {
  const page = await context.newPage();
  const sockets = [];
  page.on('websocket', (socket) => sockets.push(socket.url()));
  const url = `${options.base.replace(/\/$/, '')}/${options.page}`;
  await page.goto(url, { waitUntil: 'load', timeout: 15000 });
  // Wait until the page's live-reload socket is open.
  const deadline = Date.now() + 10000;
  while (sockets.length === 0 && Date.now() < deadline) await page.waitForTimeout(100);
  if (sockets.length === 0) throw new Error('the page opened no live-reload socket');
  await page.waitForTimeout(300);
  await page.screenshot({ path: path.join(options.out, 'live-reload-before.png') });

  const marker = `Changed on disk at ${Date.now()}`;
  fs.writeFileSync(options.document, Buffer.concat([original, Buffer.from(`\n\n${marker}\n`)]));
  await page.waitForFunction((text) => document.body && document.body.innerText.includes(text), marker, {
    timeout: 15000,
  });
  await page.screenshot({ path: path.join(options.out, 'live-reload-after.png') });
  console.log(`live-reload: ${url} showed the change (socket ${sockets[0]})`);
  status = 0;
} catch (error) {
  console.error(`live-reload: FAILED: ${error.message}`);
} finally {
  fs.writeFileSync(options.document, original);
  await context.close();
  fs.rmSync(userDataDir, { recursive: true, force: true });
}
process.exit(status);
