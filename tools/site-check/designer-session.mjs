// What the designer checks share: Chromium at 1280x900 through playwright-core,
// numbered screenshots, and read-only queries of a project's database.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';

// A persistent headless Chromium context with its own profile folder;
// close() ends it and removes the folder.
export async function openDesignerSession({ chromiumPath, outFolder, prefix }) {
  const modules = process.env.SITE_CHECK_MODULES;
  const anchor = modules ? path.join(path.resolve(modules), '..', 'resolve-from-here.cjs') : import.meta.url;
  const { chromium } = createRequire(anchor)('playwright-core');
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), `quillory-${prefix}-`));
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: chromiumPath,
    headless: true,
    viewport: { width: 1280, height: 900 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking'],
  });
  let step = 0;
  return {
    context,
    async shot(page, name) {
      step += 1;
      const file = path.join(outFolder, `${prefix}-${String(step).padStart(2, '0')}-${name}.png`);
      await page.screenshot({ path: file });
      console.log(`${prefix}: screenshot ${file}`);
    },
    async close() {
      await context.close();
      fs.rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

// Rows of a read-only query of the project database, through Python's
// sqlite3 module (no Node package); values bind to "?" placeholders.
export function queryProject(projectFolder, sql, ...values) {
  const database = path.join(projectFolder, '.qyconfig');
  const program = 'import json, sqlite3, sys\n' +
    'db = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True)\n' +
    'print(json.dumps(db.execute(sys.argv[2], sys.argv[3:]).fetchall()))';
  return JSON.parse(execFileSync('python3', ['-c', program, database, sql, ...values], { encoding: 'utf8' }));
}

// The "--name value" pairs of the command line over the defaults; exits
// with 2 naming the first required option that is missing.
export function readOptions(prefix, defaults, required) {
  const options = { ...defaults };
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) options[argv[i].replace(/^--/, '')] = argv[i + 1];
  for (const name of required) {
    if (!options[name]) {
      console.error(`${prefix}: missing --${name}`);
      process.exit(2);
    }
  }
  return options;
}

// check(condition, message): throws the message when the condition fails,
// logs it as passed otherwise.
export function checker(prefix) {
  return (condition, message) => {
    if (!condition) throw new Error(message);
    console.log(`${prefix}: ok - ${message}`);
  };
}

// What the checks of an owner editing a served site start with: the options
// of the command line (--base, --project and --out required; Chromium at
// /usr/bin/chromium unless --chromium), read-only queries of the project's
// database, the checker, the browser session with screenshots named from
// shots, the list of script errors on the pages, and the editing steps.
export async function startEditingCheck(prefix, shots, defaults) {
  const options = readOptions(prefix, { chromium: '/usr/bin/chromium', ...defaults }, ['base', 'project', 'out']);
  const query = (sql, ...values) => queryProject(options.project, sql, ...values);
  const base = options.base.replace(/\/$/, '');
  const session = await openDesignerSession({ chromiumPath: options.chromium, outFolder: options.out, prefix: shots });
  const errors = [];
  const steps = editingSteps({ context: session.context, base, errors, query, project: options.project });
  return { options, query, check: checker(prefix), base, session, errors, steps };
}

// The steps of an owner editing texts on pages of one site: pages opened
// with their text editing on, typing, saving with Enter and waiting for
// reloads, and the texts the project database holds.
export function editingSteps({ context, base, errors, query, project }) {
  // A page with its designer toolbar set up from the stored toolbar state.
  async function open(address) {
    const page = await context.newPage();
    page.on('pageerror', (error) => errors.push(`${address}: ${error.message}`));
    const toolbarState = page.waitForResponse((response) => response.url().includes('/__api__/get-toolbar-state'));
    await page.goto(`${base}/${address}`, { waitUntil: 'load', timeout: 15000 });
    await toolbarState;
    await page.waitForSelector('.qd-toolbar [data-qd="editing"]', { timeout: 10000 });
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    if ((await page.getAttribute('.qd-toolbar [data-qd="editing"]', 'aria-pressed')) !== 'true')
      await page.click('.qd-toolbar [data-qd="editing"]');
    await ready(page);
    return page;
  }

  // Waits until the loaded page's texts can be edited, then marks the load: a
  // reload drops the mark.
  async function ready(page) {
    await page.waitForSelector('[contenteditable]');
    await page.evaluate(() => { window.qdThisLoad = true; });
  }

  const notReloaded = (page) => page.evaluate(() => window.qdThisLoad === true);
  const textOf = async (page, selector) => (await page.textContent(selector)).trim();

  // Replaces the field's text with the typed one, leaving the caret in it.
  async function typeInto(page, selector, text) {
    await page.click(selector);
    await page.keyboard.press('Control+A');
    await page.keyboard.type(text);
  }

  // Ends the edit with Enter and returns the status of the save it sends.
  async function finish(page) {
    const saved = page.waitForResponse((response) => response.url().includes('/__api__/set-data'));
    await page.keyboard.press('Enter');
    return (await saved).status();
  }

  // Waits for a reload of the page after which every selector shows its text.
  async function reloadedWith(page, texts) {
    await page.waitForFunction((expected) => window.qdThisLoad !== true && !!document.querySelector('.qd-toolbar') &&
      Object.keys(expected).every((selector) => document.querySelector(selector)?.textContent.trim() === expected[selector]),
    texts, { timeout: 30000 });
    await page.waitForLoadState('load');
  }

  function storedBlockText(blockId, dataName) {
    const rows = query('SELECT data_json FROM page_template_data WHERE block_id = ? AND data_name = ?', blockId, dataName);
    return rows.length === 1 ? JSON.parse(rows[0][0]).dataValue : undefined;
  }

  async function until(condition, timeout = 15000) {
    const deadline = Date.now() + timeout;
    while (!condition()) {
      if (Date.now() > deadline) return false;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    return true;
  }

  // The version of the server's latest build: a page served now is built
  // anew when it is older, and carries it.
  async function serverVersion() {
    const html = await (await fetch(`${base}/index.html`)).text();
    return Number(/project_last_modified:\s*"(\d+)"/.exec(html)?.[1]);
  }

  // Waits until the site was rebuilt after the last write to the project
  // database (a rebuild takes the time it starts at as its version), and
  // answers that version.
  async function rebuiltAfterLastWrite() {
    const written = Math.max(...fs.readdirSync(project).filter((name) => name.startsWith('.qyconfig'))
      .map((name) => fs.statSync(path.join(project, name)).mtimeMs));
    const deadline = Date.now() + 15000;
    for (;;) {
      const version = await serverVersion();
      if (version > written) return version;
      if (Date.now() > deadline) throw new Error('the site was not rebuilt after the last change');
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }

  // Waits until the page shows the site as rebuilt after the last change:
  // no reload of it is still to come.
  async function settled(page) {
    const version = await rebuiltAfterLastWrite();
    await page.waitForFunction((least) => document.readyState === 'complete' &&
      Number(window.live_reload_plugin?.project_last_modified) >= least, version, { timeout: 30000 });
  }

  // The answer of the page's next call of the designer API.
  const responseOf = (page, call) => page.waitForResponse((response) => response.url().includes(`/__api__/${call}`));

  // Answers the browser's question before leaving with 'accept' (leave) or
  // 'dismiss' (stay); resolves to whether it was asked, once it was, or false
  // once the page is gone (or closed) without asking.
  function leaveQuestion(page, answer) {
    return new Promise((resolve) => {
      const done = (asked) => {
        page.off('dialog', onDialog);
        page.off('framenavigated', onGone);
        page.off('close', onClosed);
        resolve(asked);
      };
      const onDialog = (dialog) => {
        if (dialog.type() !== 'beforeunload') return;
        done(true);
        dialog[answer]();
      };
      const onGone = (frame) => { if (frame === page.mainFrame()) done(false); };
      const onClosed = () => done(false);
      page.on('dialog', onDialog);
      page.on('framenavigated', onGone);
      page.on('close', onClosed);
    });
  }

  // Runs every task the page has queued so far, timers of no delay included.
  const tasksRun = (page) => page.evaluate(() => new Promise((resolve) => setTimeout(() => setTimeout(resolve, 0), 0)));

  // The ids of the page template's blocks in stored order.
  const storedOrder = (templateId) =>
    query('SELECT id FROM page_template_blocks WHERE page_template_id = ? ORDER BY position_id', templateId)
      .map(([id]) => String(id));

  // Turns a toolbar button on or off.
  async function setToolbar(page, name, on) {
    const button = `.qd-toolbar [data-qd="${name}"]`;
    if ((await page.getAttribute(button, 'aria-pressed')) !== String(on)) await page.click(button);
    await page.waitForSelector(`${button}[aria-pressed="${on}"]`);
  }

  // Two pages of a document with their Template dialogs open: the pages,
  // the template the document's page was built with and those offered.
  async function twoTemplateDialogs(address) {
    const left = await open(address);
    const right = await open(address);
    const started = await left.evaluate(() => window.site_builder_plugin.page_template);
    for (const page of [left, right]) {
      await page.click('.qd-toolbar [data-qd="template"]');
      await page.waitForSelector('.qd-dialog input[name="qd-template"]');
    }
    const choices = await left.$$eval('.qd-dialog input[name="qd-template"]', (inputs) => inputs.map((input) => input.value));
    return { left, right, started, choices };
  }

  // The page template stored as the choice of a document (its path in the project).
  const storedTemplate = (source) =>
    query('SELECT content_template FROM file_metadata WHERE full_path = ?', source)[0]?.[0];

  // Chooses a template in the Template dialog of a document's page; answers
  // the status of the save.
  async function chooseTemplate(page, template) {
    await page.click('.qd-toolbar [data-qd="template"]');
    await page.check(`.qd-dialog input[name="qd-template"][value="${template}"]`);
    const saved = responseOf(page, 'set-content-template');
    await page.click('.qd-dialog [data-qd="save"]');
    return (await saved).status();
  }

  return { open, ready, notReloaded, textOf, typeInto, finish, reloadedWith, storedBlockText, until,
    rebuiltAfterLastWrite, settled, responseOf, leaveQuestion, tasksRun, storedOrder, setToolbar,
    twoTemplateDialogs, storedTemplate, chooseTemplate };
}

// Runs a script's checks (body), then the check that no script error showed
// on its pages: "<prefix>: passed" when every one held, else "<prefix>:
// FAILED" with the reason and where it failed. cleanUp puts back what the
// script changed in the project, and the browser session closes, either way.
// Ends the process with the outcome.
export async function runChecks(prefix, { session, errors, check }, body, cleanUp = () => {}) {
  let status = 1;
  try {
    await body();
    check(errors.length === 0, `no script errors on the pages${errors.length ? ': ' + errors.join('; ') : ''}`);
    console.log(`${prefix}: passed`);
    status = 0;
  } catch (error) {
    console.error(`${prefix}: FAILED: ${error.message}`);
    console.error(error.stack);
  } finally {
    cleanUp();
    await session.close();
  }
  process.exit(status);
}
