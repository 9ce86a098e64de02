// Checks a document page in a sub-folder as a website owner sees it, in
// headless Chromium against a site served by `quillory --publisher-cli run`,
// and then in an export of the same project opened from disk:
//
//  - the page, built from the Docs template, fits a 390 px wide phone screen
//    (nothing wider than the screen, also with a long line of code, which
//    --document gets appended) and opens at its top, not scrolled down to the
//    document tree;
//  - a background picture typed into the Style dialog as the site shows it
//    ("images/leaves.png") is stored against the site root and shows on this
//    page in its sub-folder, served and exported.
//
// Screenshots of the steps go to the output folder (subfolder-*.png).
//
//   node subfolder-page.mjs --base http://127.0.0.1:PORT --project PROJECT_FOLDER
//                           --program QUILLORY_PROGRAM --out FOLDER
//                           [--page recipes/tomato-soup.html] [--document PAGE_SOURCE.md]
//                           [--chromium /usr/bin/chromium]
//
// Exits with 0 when every check passed, 1 otherwise.

import fs from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { pathToFileURL } from 'node:url';
import { openDesignerSession, queryProject } from './designer-session.mjs';

const PHONE = { width: 390, height: 844 };
const PICTURE = 'images/leaves.png';

const options = { chromium: '/usr/bin/chromium', page: 'recipes/tomato-soup.html' };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) options[argv[i].replace(/^--/, '')] = argv[i + 1];
for (const required of ['base', 'project', 'program', 'out']) {
  if (!options[required]) {
    console.error(`subfolder-page: missing --${required}`);
    process.exit(2);
  }
}

function check(condition, message) {
  if (!condition) throw new Error(message);
  console.log(`subfolder-page: ok - ${message}`);
}

const base = options.base.replace(/\/$/, '');
const session = await openDesignerSession({ chromiumPath: options.chromium, outFolder: options.out, prefix: 'subfolder' });
const { context, shot } = session;
const errors = [];

async function open(address, viewport) {
  const page = await context.newPage();
  if (viewport) await page.setViewportSize(viewport);
  page.on('pageerror', (error) => errors.push(`${address}: ${error.message}`));
  await page.goto(address, { waitUntil: 'load', timeout: 15000 });
  // The page's own scripts have run and laid it out.
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
  return page;
}

// How the page sits on a phone: its width against the screen's, the widest
// elements when it is too wide, and how far down it is scrolled.
async function phoneFit(page) {
  return page.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const wide = [];
    for (const el of document.body.querySelectorAll('*')) {
      const box = el.getBoundingClientRect();
      if (box.right > width + 1 && box.width > 0 && getComputedStyle(el).position !== 'fixed' && wide.length < 3)
        wide.push(`${el.tagName.toLowerCase()}.${String(el.className || '').trim().split(/\s+/).join('.')}`);
    }
    return { scrollWidth: document.documentElement.scrollWidth, width, wide, scrollY: window.scrollY };
  });
}

async function checkPhone(address, label) {
  const page = await open(address, PHONE);
  check(await page.evaluate(() => !!document.querySelector('.docs-layout')), `${label}: the page is built from the Docs template`);
  const fit = await phoneFit(page);
  await shot(page, `${label}-phone`);
  check(fit.scrollWidth <= fit.width + 1,
    `${label}: on a ${PHONE.width} px screen the page is ${fit.scrollWidth} px wide${fit.wide.length ? ' (' + fit.wide.join(', ') + ')' : ''}`);
  check(fit.scrollY === 0, `${label}: the page opens at its top (scrolled by ${fit.scrollY} px)`);
  await page.close();
}

// The background picture of the page's Docs block: its address, and whether
// the browser could load it.
async function background(page) {
  return page.evaluate(async () => {
    // Exported pages keep the block's class, not its designer attributes.
    const block = document.querySelector('main.docs-layout');
    const value = block ? getComputedStyle(block).backgroundImage : '';
    const match = /url\("?(.*?)"?\)$/.exec(value);
    if (!match) return { value, loaded: false };
    const picture = new Image();
    picture.src = match[1];
    const loaded = await picture.decode().then(() => picture.naturalWidth > 0, () => false);
    return { value: match[1], loaded };
  });
}

let status = 1;
try {
  const served = `${base}/${options.page}`;
  if (options.document) {
    fs.appendFileSync(options.document, '\n```python\nroast(tomatoes=1000, onion=1, garlic=2, minutes=40, ' +
      'temperature_celsius=200, then=["blend", "season", "finish with basil"], serves=4)\n```\n');
    // The running site rebuilds the page: wait until it shows the code.
    const probe = await context.newPage();
    let shown = false;
    for (let attempt = 0; attempt < 60 && !shown; attempt += 1) {
      await probe.goto(served, { waitUntil: 'load', timeout: 15000 });
      shown = await probe.evaluate(() => !!document.querySelector('.markdown-body pre'));
      if (!shown) await probe.waitForTimeout(500);
    }
    await probe.close();
    check(shown, 'the page shows the long line of code appended to its document');
  }
  await checkPhone(served, 'served');

  // --- The Style dialog's background picture on the sub-folder page ---------
  const page = await open(served);
  await page.waitForSelector('.qd-toolbar [data-qd="styling"]', { timeout: 10000 });
  const blockId = await page.getAttribute('main[data-block-id].docs-layout', 'data-block-id');
  if ((await page.getAttribute('.qd-toolbar [data-qd="styling"]', 'aria-pressed')) !== 'true')
    await page.click('.qd-toolbar [data-qd="styling"]');
  await page.click('main[data-block-id].docs-layout', { position: { x: 4, y: 4 } });
  await page.waitForSelector('.qd-dialog input[name="backgroundImage"]');
  await page.waitForFunction(() => !document.querySelector('.qd-dialog[data-qd-loading]'));
  await page.fill('.qd-dialog input[name="backgroundImage"]', PICTURE);
  await shot(page, 'style-dialog');
  await page.evaluate(() => { window.qdBeforeSave = true; });
  await page.click('.qd-dialog [data-qd="save"]');
  await page.waitForFunction(() => !window.qdBeforeSave && !!document.querySelector('.qd-toolbar') &&
    getComputedStyle(document.querySelector('main[data-block-id].docs-layout')).backgroundImage !== 'none',
  null, { timeout: 20000 });
  await page.waitForLoadState('load');
  const stored = queryProject(options.project, 'SELECT field_value FROM page_template_style WHERE block_id = ? ' +
    "AND css_selector = '' AND style_field = 'backgroundImage'", blockId)[0]?.[0];
  check(stored === `{{outputRootRelativeToCurrent}}/${PICTURE}`, `the picture is stored against the site root (${stored})`);
  const shown = await background(page);
  await shot(page, 'background');
  check(shown.loaded, `the served sub-folder page shows the picture (${shown.value})`);
  await page.click('.qd-toolbar [data-qd="styling"]');
  await page.close();

  // --- The same page, exported and opened from disk --------------------------
  const exported = path.join(options.out, 'subfolder-export');
  fs.rmSync(exported, { recursive: true, force: true });
  execFileSync(options.program, ['--publisher-cli', 'clean', 'export', '-p', options.project, '-o', exported, '-f', 'site'],
    { stdio: 'ignore' });
  const file = pathToFileURL(path.join(exported, options.page)).href;
  await checkPhone(file, 'exported');
  const exportedPage = await open(file);
  const exportedShown = await background(exportedPage);
  check(exportedShown.loaded, `the exported sub-folder page shows the picture (${exportedShown.value})`);
  await exportedPage.close();

  check(errors.length === 0, `no script errors on the pages${errors.length ? ': ' + errors.join('; ') : ''}`);
  console.log('subfolder-page: passed');
  status = 0;
} catch (error) {
  console.error(`subfolder-page: FAILED: ${error.message}`);
} finally {
  await session.close();
}
process.exit(status);
