// Checks what the in-page designer guards against, on a site served by
// `quillory --publisher-cli run`, and on two more projects it serves itself
// one after the other from the same first port:
//
//  - head code through the Settings dialog that holds the text "</head>" (in
//    a comment at the head's start or end, in a script, in an attribute):
//    stored, and the designer still on every page, the script run; a
//    <base href> that would send the pages' addresses elsewhere: refused
//    with a word, nothing stored; the exported site's layout script runs
//    with the script stored in the head;
//  - the site name typed on the home page and stored as the tab closed, then
//    fixed on another page: the home page loaded again offers no old text
//    to save, or offers it as a conflict naming the stored name, and never
//    stores it by itself;
//  - typing, and the Style dialog, in a block that another page replaced
//    meanwhile: refused with a word, the text kept in its field, the
//    database unchanged;
//  - a text kept on one project's page as its server stopped: not offered
//    when another project is served on the same address, offered again when
//    its own project is.
//
// Screenshots of the messages go to the output folder (guarded-*.png).
//
//   node designer-guarded.mjs --base http://127.0.0.1:PORT --project PROJECT_FOLDER
//                             --program QUILLORY_PROGRAM --sample SAMPLE_FOLDER
//                             --out FOLDER [--chromium /usr/bin/chromium]
//
// Exits with 0 when every check passed, 1 otherwise.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync, spawn } from 'node:child_process';
import { editingSteps, queryProject, runChecks, startEditingCheck } from './designer-session.mjs';

const { options, query, check, session, errors, steps } = await startEditingCheck('designer-guarded', 'guarded', {});
for (const required of ['program', 'sample']) {
  if (!options[required]) {
    console.error(`designer-guarded: missing --${required}`);
    process.exit(2);
  }
}
const { shot, context } = session;
const { open, textOf, typeInto, finish, reloadedWith, storedBlockText, until, rebuiltAfterLastWrite, settled,
  responseOf, leaveQuestion, tasksRun, setToolbar } = steps;
const CONFLICT = '.qd-toolbar [data-qd="conflict"]';
const WAITING = '.qd-toolbar [data-qd="waiting"]';
const SITE_NAME = '[data-name="siteName"]';

const storedSetting = (name) => {
  const row = query('SELECT data_json FROM project_metadata WHERE data_name = ?', name)[0];
  return row ? JSON.parse(row[0]).dataValue : undefined;
};
const storedBlockName = (id) => query('SELECT block_name FROM page_template_blocks WHERE id = ?', id)[0]?.[0];
const storedStyles = (id) => JSON.stringify(query(
  'SELECT css_selector, style_field, field_value FROM page_template_style WHERE block_id = ? ORDER BY id', id));
const storedData = (id) => JSON.stringify(query(
  'SELECT data_name, data_json FROM page_template_data WHERE block_id = ? ORDER BY id', id));

// The texts the designer keeps in the browser for the next load, by the
// storage key they are kept under.
const keptTexts = (page) => page.evaluate(() => Object.keys(localStorage)
  .filter((key) => key.startsWith('quillory-designer-kept:'))
  .map((key) => ({ key, entries: JSON.parse(localStorage.getItem(key)) })));

// The projects this script serves itself, and what they are to be left as.
const ownRuns = new Set();
const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'quillory-guarded-'));
let runs = 0;

// Serves a project with the run task, the port searches starting where
// those of this script's other runs do, with a token of its own as every
// run has; answers { base, child, token }.
function serve(project, output) {
  runs += 1;
  const token = `designer-guarded-${process.pid}-${runs}`;
  const child = spawn(options.program, ['--publisher-cli', 'clean', 'run', '-p', project, '-o', output], {
    env: { ...process.env, QUILLORY_RUN_TOKEN: token, QUILLORY_RUN_HTTP_PORT: '3470', QUILLORY_RUN_WS_PORT: '3670' },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  ownRuns.add(child);
  child.on('exit', () => ownRuns.delete(child));
  return new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error(`the run of ${project} did not start serving: ${seen.slice(-800)}`)),
      60000);
    child.stderr.on('data', (chunk) => { seen += chunk; });
    child.stdout.on('data', (chunk) => {
      seen += chunk;
      const found = /"done":true,"message":"(http:[^"]*)"/.exec(seen);
      if (!found) return;
      clearTimeout(timer);
      resolve({ base: found[1].replace(/\/$/, ''), child, token });
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`the run of ${project} ended (${code}) before serving: ${seen.slice(-800)}`));
    });
  });
}

async function stopServing({ base, child, token }) {
  if (child.exitCode !== null) return;
  const ended = new Promise((resolve) => child.once('exit', resolve));
  await fetch(`${base}/__api__/quit`, { headers: { 'X-Quillory-Token': token } }).catch(() => {});
  await ended;
}

// A copy of the sample project of its own, and the folder it is served from.
function sampleCopy(name) {
  const project = path.join(scratch, name, 'Garden Journal');
  fs.mkdirSync(path.dirname(project), { recursive: true });
  fs.cpSync(options.sample, project, { recursive: true });
  return { project, output: path.join(scratch, name, 'site') };
}

// Stores the code fields of the Settings dialog of a page; answers the
// response of the save.
async function saveCode(page, values) {
  await page.click('.qd-toolbar [data-qd="settings"]');
  await page.waitForSelector('.qd-dialog textarea[name="codeBeforeHeadEnd"]');
  for (const [name, value] of Object.entries(values)) {
    await page.fill(`.qd-dialog textarea[name="${name}"]`, '');
    await page.click(`.qd-dialog textarea[name="${name}"]`);
    if (value) await page.keyboard.insertText(value);
  }
  const saved = responseOf(page, 'set-site-settings');
  await page.click('.qd-dialog [data-qd="save"]');
  return saved;
}

await runChecks('designer-guarded', { session, errors, check }, async () => {
  const stamp = Date.now();

  // --- Head code holding the text "</head>" ---------------------------------------
  const headCases = [
    { name: 'a comment naming the end of the head, at its start',
      values: { codeAfterHeadStart: '<!-- keep this block right before </head> -->', codeBeforeHeadEnd: '' } },
    { name: 'a comment naming the end of the head, at its end',
      values: { codeAfterHeadStart: '', codeBeforeHeadEnd: '<!-- site statistics (put before </head>) -->' } },
    { name: 'an attribute holding the words',
      values: { codeAfterHeadStart: '<meta name="qd-guarded" content="</head>">', codeBeforeHeadEnd: '' } },
    { name: 'a base address', refused: true,
      values: { codeAfterHeadStart: '', codeBeforeHeadEnd: '<base href="https://elsewhere.example/">' } },
    { name: 'a script holding the words', script: true,
      values: { codeAfterHeadStart: '<script>var marker = "</head>";</script>', codeBeforeHeadEnd: '' } },
  ];
  const pages = ['index.html', 'seasons/autumn.html', 'seasons.html'];
  const codeBefore = { codeAfterHeadStart: storedSetting('codeAfterHeadStart') || '',
    codeBeforeHeadEnd: storedSetting('codeBeforeHeadEnd') || '' };
  let home = await open('index.html');
  for (const entry of headCases) {
    const storedBefore = { codeAfterHeadStart: storedSetting('codeAfterHeadStart') || '',
      codeBeforeHeadEnd: storedSetting('codeBeforeHeadEnd') || '' };
    const saved = await saveCode(home, entry.values);
    if (entry.refused) {
      check(saved.status() === 400, `${entry.name} is refused (${saved.status()})`);
      const said = await home.textContent('.qd-dialog [role="alert"]');
      check(said.includes('base') && said.includes('not stored'), `the dialog says why: ${said}`);
      await shot(home, 'base-address-refused');
      check(JSON.stringify({ codeAfterHeadStart: storedSetting('codeAfterHeadStart') || '',
        codeBeforeHeadEnd: storedSetting('codeBeforeHeadEnd') || '' }) === JSON.stringify(storedBefore),
      'nothing was stored');
      await home.click('.qd-dialog [data-qd="cancel"]');
    } else {
      check(saved.status() === 200, `${entry.name} is stored (${saved.status()})`);
      check(Object.entries(entry.values).every(([name, value]) => (storedSetting(name) || '') === value),
        `the database holds ${entry.name}`);
      await reloadedWith(home, {});
    }
    await rebuiltAfterLastWrite();
    await home.close();
    // Every kind of page still has its designer, its code in its head.
    for (const address of pages) {
      const page = await open(address);
      check(await page.evaluate(() => !!document.querySelector('.qd-toolbar') && !!window.site_builder_plugin &&
        !!window.live_reload_plugin), `with ${entry.name}, the designer is on ${address}`);
      if (entry.script)
        check(await page.evaluate(() => window.marker === '</head>'), `the stored script ran on ${address}`);
      if (address === 'index.html') home = page;
      else await page.close();
    }
  }
  await shot(home, 'script-in-the-head');

  // The exported site, the script still in its head: its layout script runs.
  const exported = path.join(scratch, 'exported');
  execFileSync(options.program, ['--publisher-cli', 'clean', 'export', '-p', options.project, '-o', exported, '-f', 'site'],
    { stdio: 'ignore' });
  const exportedPage = await context.newPage();
  await exportedPage.goto(`file://${path.join(exported, 'seasons', 'autumn.html')}`, { waitUntil: 'load' });
  check(await exportedPage.evaluate(() => window.doc_layout_plugin?.enabled === true && window.marker === '</head>'),
    'the exported page runs its layout script and the stored one');
  check(await exportedPage.evaluate(() => !window.site_builder_plugin && !document.querySelector('.qd-toolbar')),
    'the exported page has no designer');
  await exportedPage.close();
  await rebuiltAfterLastWrite();
  await settled(home);
  check((await saveCode(home, codeBefore)).status() === 200, 'the code settings are put back');
  await reloadedWith(home, {});
  await home.close();
  await rebuiltAfterLastWrite();

  // --- The site name stored as its tab closed, then fixed elsewhere ---------------
  const nameBefore = storedSetting('siteName');
  const typedName = `Garden Journal typed at home ${stamp}`;
  const fixedName = `Garden Journal fixed elsewhere ${stamp}`;
  home = await open('index.html');
  await typeInto(home, SITE_NAME, typedName);
  const homeLeft = leaveQuestion(home, 'accept');
  await home.close({ runBeforeUnload: true });
  await homeLeft;
  check(await until(() => storedSetting('siteName') === typedName, 20000),
    `the leaving save of the closed tab is stored (${storedSetting('siteName')})`);
  await rebuiltAfterLastWrite();
  let other = await open('seasons/autumn.html');
  const keptAsLeft = (await keptTexts(other)).flatMap(({ entries }) => entries);
  check(keptAsLeft.some((entry) => entry.dataName === 'siteName' && entry.text === typedName),
    'the closed tab kept its text for the next load, as its save was on its way');
  await typeInto(other, SITE_NAME, fixedName);
  check(await finish(other) === 200 && storedSetting('siteName') === fixedName, 'another page fixed the name');
  await other.close();
  await rebuiltAfterLastWrite();
  home = await open('index.html');
  // The page drops a kept text once it has judged it, offered or not.
  await home.waitForFunction(() => !Object.keys(localStorage).some((key) => key.startsWith('quillory-designer-kept:') &&
    JSON.parse(localStorage.getItem(key)).some((entry) => entry.dataName === 'siteName')), null, { timeout: 20000 });
  await tasksRun(home);
  if (await home.isVisible(CONFLICT)) {
    const said = await home.textContent(CONFLICT);
    check(said.includes(`Stored now: "${fixedName}"`), `the offer is a conflict naming the stored name: ${said}`);
    check(await home.isVisible(`${CONFLICT} [data-qd="keep-mine"]`) &&
      await home.isVisible(`${CONFLICT} [data-qd="take-stored"]`) &&
      !(await home.isVisible(`${CONFLICT} [data-qd="try-again"]`)), 'it offers Keep mine or Take the stored text');
    await shot(home, 'kept-name-conflict');
    await home.click(`${CONFLICT} [data-qd="take-stored"]`);
    check((await textOf(home, SITE_NAME)) === fixedName, 'taking the stored text shows the fixed name');
  } else {
    check((await textOf(home, SITE_NAME)) === fixedName, 'no offer: the home page shows the fixed name');
  }
  check(storedSetting('siteName') === fixedName, 'the fixed name stays stored');
  // Put back as it was.
  await typeInto(home, SITE_NAME, nameBefore || 'Garden Journal');
  check(await finish(home) === 200, 'the site name is put back');
  await home.close();
  await rebuiltAfterLastWrite();

  // --- Typing and the Style dialog in a block another page replaced ---------------
  home = await open('index.html');
  const heroId = await home.getAttribute('[data-block-id].hero', 'data-block-id');
  const lead = `[data-block-id="${heroId}"] [data-name="heroText"]`;
  const heroName = storedBlockName(heroId);
  const dataBefore = storedData(heroId);
  const stylesBefore = storedStyles(heroId);
  const typed = `Typed into a block replaced elsewhere ${stamp}`;
  await typeInto(home, lead, typed);
  other = await open('index.html');
  await setToolbar(other, 'designing', true);
  await other.click(`[data-block-id="${heroId}"] .qd-block-controls [data-qd="replace"]`);
  await other.waitForSelector('.qd-dialog [data-qd="choose"]');
  const choices = await other.$$eval('.qd-dialog [data-qd="choose"]',
    (buttons) => buttons.map((node) => node.getAttribute('data-block-name')));
  const replacement = choices.find((name) => name && name !== heroName);
  check(!!replacement, `the Replace dialog offers another block than ${heroName}`);
  const replaced = responseOf(other, 'replace-block');
  await other.click(`.qd-dialog [data-qd="choose"][data-block-name="${replacement}"]`);
  check((await replaced).status() === 200 && storedBlockName(heroId) === replacement,
    `the other page replaced the banner with ${replacement}`);
  await setToolbar(other, 'designing', false).catch(() => {});
  await other.close();
  await home.waitForSelector(WAITING, { state: 'visible', timeout: 30000 });
  const dataReplaced = storedData(heroId);
  const textSave = await finish(home);
  check(textSave === 409, `the text typed into the replaced block is refused (${textSave})`);
  await home.waitForSelector(CONFLICT, { state: 'visible' });
  const textSaid = await home.textContent(CONFLICT);
  check(textSaid.includes('replaced'), `the page says why: ${textSaid}`);
  check(!(await home.isVisible(`${CONFLICT} [data-qd="try-again"]`)), 'it offers no "Try again", which would be refused');
  check((await textOf(home, lead)) === typed, 'the text stays in its field');
  check(storedData(heroId) === dataReplaced && !storedData(heroId).includes(typed),
    'the database holds no text of the refused save');
  await shot(home, 'text-in-replaced-block-refused');
  await setToolbar(home, 'styling', true);
  await home.click(`[data-block-id="${heroId}"].hero`, { position: { x: 5, y: 5 } });
  await home.waitForSelector('.qd-dialog:not([data-qd-loading]) input[name="width"]');
  await home.click('.qd-dialog input[name="width"]');
  await home.keyboard.type('50%');
  const styleSave = responseOf(home, 'set-element-style');
  await home.click('.qd-dialog [data-qd="save"]');
  check((await styleSave).status() === 409, 'the style of the replaced block is refused');
  const styleSaid = await home.textContent('.qd-dialog [role="alert"]');
  check(styleSaid.includes('replaced'), `the Style dialog says why: ${styleSaid}`);
  check(storedStyles(heroId) === stylesBefore, 'the database holds no style of the refused save');
  await shot(home, 'style-of-replaced-block-refused');
  await home.click('.qd-dialog [data-qd="cancel"]');
  await setToolbar(home, 'styling', false);
  check((await textOf(home, lead)) === typed, 'the text is still in its field after the Style dialog');
  // Put back as it was, from the page as stored.
  await home.click(`${CONFLICT} [data-qd="drop-mine"]`);
  await reloadedWith(home, {});
  await settled(home);
  await setToolbar(home, 'designing', true);
  await home.click(`[data-block-id="${heroId}"] .qd-block-controls [data-qd="replace"]`);
  await home.waitForSelector(`.qd-dialog [data-qd="choose"][data-block-name="${heroName}"]`);
  const putBack = responseOf(home, 'replace-block');
  await home.click(`.qd-dialog [data-qd="choose"][data-block-name="${heroName}"]`);
  check((await putBack).status() === 200 && storedBlockName(heroId) === heroName, 'the banner is put back');
  await reloadedWith(home, {});
  await setToolbar(home, 'designing', false);
  check(storedData(heroId) === dataBefore, 'the banner\'s texts are as before');
  await home.close();
  await rebuiltAfterLastWrite();

  // --- A kept text and another project on the same address -----------------------
  const first = sampleCopy('first');
  const second = sampleCopy('second');
  const firstQuery = (sql, ...values) => queryProject(first.project, sql, ...values);
  let run = await serve(first.project, first.output);
  const address = run.base;
  let served = editingSteps({ context, base: run.base, errors, query: firstQuery, project: first.project });
  let page = await served.open('index.html');
  const firstHero = await page.getAttribute('[data-block-id].hero', 'data-block-id');
  const firstLead = `[data-block-id="${firstHero}"] [data-name="heroText"]`;
  const kept = `Kept on the first project as its server stopped ${stamp}`;
  await typeInto(page, firstLead, kept);
  await stopServing(run);
  const pageLeft = leaveQuestion(page, 'accept');
  await page.close({ runBeforeUnload: true });
  await pageLeft;

  run = await serve(second.project, second.output);
  check(run.base === address, `the second project is served on the same address (${run.base}, ${address})`);
  const secondQuery = (sql, ...values) => queryProject(second.project, sql, ...values);
  served = editingSteps({ context, base: run.base, errors, query: secondQuery, project: second.project });
  page = await served.open('index.html');
  const secondHero = await page.getAttribute('[data-block-id].hero', 'data-block-id');
  const secondLead = `[data-block-id="${secondHero}"] [data-name="heroText"]`;
  const secondStored = JSON.stringify(secondQuery('SELECT data_json FROM page_template_data ORDER BY id'));
  await page.waitForLoadState('networkidle');
  await tasksRun(page);
  check(!(await page.isVisible(CONFLICT)) && (await textOf(page, secondLead)) !== kept,
    'the second project\'s page offers nothing of the first project\'s');
  check((await keptTexts(page)).some(({ entries }) => entries.some((entry) => entry.text === kept)),
    'the text kept on the first project is still kept for it');
  check(JSON.stringify(secondQuery('SELECT data_json FROM page_template_data ORDER BY id')) === secondStored &&
    !secondStored.includes(kept), 'nothing of it reaches the second project\'s database');
  await shot(page, 'other-project-offered-nothing');
  await page.close();
  await stopServing(run);

  // Its own project served again: offered there.
  run = await serve(first.project, first.output);
  check(run.base === address, `the first project is served on the same address again (${run.base})`);
  served = editingSteps({ context, base: run.base, errors, query: firstQuery, project: first.project });
  page = await served.open('index.html');
  await page.waitForSelector(CONFLICT, { state: 'visible', timeout: 20000 });
  check((await textOf(page, firstLead)) === kept, 'its own project\'s page offers the kept text in its field');
  await shot(page, 'own-project-offered');
  await page.click(`${CONFLICT} [data-qd="drop-mine"]`);
  await page.close();
  await stopServing(run);
}, () => {
  for (const child of ownRuns) child.kill('SIGTERM');
  fs.rmSync(scratch, { recursive: true, force: true });
});
