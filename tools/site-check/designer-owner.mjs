// Walks through the in-page site designer as a new website owner does, in
// headless Chromium at 1280x900 against a site served by
// `quillory --publisher-cli run`, and checks what the reloaded pages show and
// what the project database holds:
//
//  - a document whose path holds a blank gets an author and a page template;
//  - the home banner's style dialog shows the theme's gradient, refuses a
//    text that is no colour, and saving one colour keeps the gradient;
//  - the block library offers only blocks that render on the page, and a
//    stored block that renders nothing keeps its controls;
//  - a change to a page template shows on every open page of the template
//    and on the next page opened;
//  - the designer's toolbar leaves the last block's controls clear;
//  - Escape while editing a text gives the text back unsaved;
//  - the picture dialog shows addresses relative to the site;
//  - an exported site holds neither the designer's files nor links to them.
//
// Screenshots of the steps go to the output folder (owner-*.png).
//
//   node designer-owner.mjs --base http://127.0.0.1:PORT --project PROJECT_FOLDER
//                           --export EXPORTED_SITE_FOLDER --out FOLDER
//                           [--chromium /usr/bin/chromium]
//
// Exits with 0 when every check passed, 1 otherwise.

import fs from 'node:fs';
import path from 'node:path';
import { openDesignerSession, queryProject, runChecks } from './designer-session.mjs';

const options = { chromium: '/usr/bin/chromium' };
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) options[argv[i].replace(/^--/, '')] = argv[i + 1];
for (const required of ['base', 'project', 'export', 'out']) {
  if (!options[required]) {
    console.error(`designer-owner: missing --${required}`);
    process.exit(2);
  }
}

const query = (sql, ...values) => queryProject(options.project, sql, ...values);

function check(condition, message) {
  if (!condition) throw new Error(message);
  console.log(`designer-owner: ok - ${message}`);
}

const base = options.base.replace(/\/$/, '');
const session = await openDesignerSession({ chromiumPath: options.chromium, outFolder: options.out, prefix: 'owner' });
const { context, shot } = session;
const errors = [];

async function open(address) {
  const page = await context.newPage();
  page.on('pageerror', (error) => errors.push(`${address}: ${error.message}`));
  page.on('dialog', (dialog) => dialog.accept());
  await page.goto(`${base}/${address}`, { waitUntil: 'load', timeout: 15000 });
  await page.waitForSelector('.qd-toolbar [data-qd="editing"]', { timeout: 10000 });
  return page;
}

// Marks the page, runs the action and waits until a reloaded page fulfils
// the condition.
async function afterReload(page, action, condition, argument) {
  await page.evaluate(() => { window.qdBeforeSave = true; });
  await action();
  await page.waitForFunction(
    ([source, value]) => !window.qdBeforeSave && !!document.querySelector('.qd-toolbar') &&
      new Function('value', `return (${source})(value);`)(value),
    [condition.toString(), argument],
    { timeout: 20000 });
  await page.waitForLoadState('load');
}

async function setToolbar(page, name, on) {
  const pressed = (await page.getAttribute(`.qd-toolbar [data-qd="${name}"]`, 'aria-pressed')) === 'true';
  if (pressed !== on) await page.click(`.qd-toolbar [data-qd="${name}"]`);
}

function overlaps(a, b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

await runChecks('designer-owner', { session, errors, check }, async () => {
  // --- A document whose path holds a blank ---------------------------------
  const soupSource = 'Recipes/Tomato Soup.md';
  let soup = await open('recipes/tomato-soup.html');
  check(await soup.evaluate(() => window.live_reload_plugin.source_file) === soupSource,
    'the soup page is built from "Recipes/Tomato Soup.md"');
  await setToolbar(soup, 'editing', true);
  const author = 'Ann & Bob + Co #2';
  const authorField = soup.locator('[data-name="authorName"][data-scope="fileMetadata"]').first();
  await authorField.click();
  await soup.keyboard.press('Control+A');
  await soup.keyboard.type(author);
  const authorSaved = soup.waitForResponse((response) => response.url().includes('/__api__/set-data'));
  await afterReload(soup, async () => {
    await soup.keyboard.press('Enter');
    check((await authorSaved).status() === 200, 'the author of the soup was saved');
  }, (text) => document.querySelector('[data-name="authorName"]')?.textContent.trim() === text, author);
  check(query('SELECT author_name FROM file_metadata WHERE full_path = ?', soupSource)[0]?.[0] === author,
    'the database holds the author for the path with a blank');
  await setToolbar(soup, 'editing', false);

  await soup.click('.qd-toolbar [data-qd="template"]');
  await soup.waitForSelector('.qd-dialog input[value="content_template_2_docs.html"]');
  await soup.check('.qd-dialog input[value="content_template_2_docs.html"]');
  await afterReload(soup, () => soup.click('.qd-dialog [data-qd="save"]'),
    () => window.site_builder_plugin.page_template === 'content_template_2_docs.html');
  check(!(await soup.locator('.qd-status--error').count()) ||
    !(await soup.locator('.qd-status--error').first().textContent()).includes('Not saved'),
    'choosing the template raised no error');
  check(query('SELECT content_template FROM file_metadata WHERE full_path = ?', soupSource)[0]?.[0] ===
    'content_template_2_docs.html', 'the database holds the template for the path with a blank');
  await shot(soup, 'soup-template');
  await soup.close();

  // --- The home banner's style --------------------------------------------
  const home = await open('index.html');
  await shot(home, 'toolbar');
  const bannerId = await home.getAttribute('[data-block-id].hero', 'data-block-id');
  const styleRows = () => query('SELECT style_field, field_value FROM page_template_style WHERE block_id = ? ' +
    "AND css_selector = '' ORDER BY style_field", bannerId);
  check(styleRows().some(([field]) => field === 'backgroundLinearGradient'), 'the banner has the theme\'s gradient');
  await setToolbar(home, 'styling', true);
  await home.click('[data-block-id].hero', { position: { x: 8, y: 8 } });
  await home.waitForSelector('.qd-dialog input[name="backgroundLinearGradient"]');
  await home.waitForFunction(() => !document.querySelector('.qd-dialog[data-qd-loading]'));
  check(await home.inputValue('.qd-dialog input[name="backgroundLinearGradient"]') === '#1d4f8c',
    'the style dialog shows the stored gradient');
  check((await home.getAttribute('.qd-dialog input[name="textColor"]', 'placeholder')) !== '',
    'an empty field shows what the theme gives the element');
  await home.fill('.qd-dialog input[name="textColor"]', 'not-a-colour');
  let styleCalls = 0;
  home.on('request', (request) => { if (request.url().includes('/__api__/set-element-style')) styleCalls += 1; });
  await home.click('.qd-dialog [data-qd="save"]');
  await home.waitForSelector('.qd-dialog input[name="textColor"][aria-invalid="true"]');
  await shot(home, 'style-dialog-refused');
  check(styleCalls === 0 && (await home.locator('.qd-dialog').count()) === 1,
    '"not-a-colour" is refused before anything is sent');
  await home.fill('.qd-dialog input[name="textColor"]', '#ffeeaa');
  await shot(home, 'style-dialog');
  await afterReload(home, () => home.click('.qd-dialog [data-qd="save"]'),
    () => getComputedStyle(document.querySelector('[data-block-id].hero')).color === 'rgb(255, 238, 170)');
  const banner = await home.evaluate(() => getComputedStyle(document.querySelector('[data-block-id].hero')).backgroundImage);
  check(banner.includes('linear-gradient'), 'after saving one colour the banner keeps its gradient');
  check(JSON.stringify(styleRows()) === JSON.stringify([['backgroundLinearGradient', '#1d4f8c'], ['textColor', '#ffeeaa']]),
    'the database holds the gradient and the new colour');
  await setToolbar(home, 'styling', false);

  // --- Escape while editing a text ----------------------------------------
  await setToolbar(home, 'editing', true);
  const titleSelector = '[data-block-id].hero [data-name="heroTitle"]';
  const titleBefore = (await home.textContent(titleSelector)).trim();
  let dataCalls = 0;
  home.on('request', (request) => { if (request.url().includes('/__api__/set-data')) dataCalls += 1; });
  await home.click(titleSelector);
  await home.keyboard.press('End');
  await home.keyboard.type(' typed then abandoned');
  await home.keyboard.press('Escape');
  check((await home.textContent(titleSelector)).trim() === titleBefore, 'Escape gives the heading back');
  check(await home.evaluate((selector) => document.activeElement !== document.querySelector(selector), titleSelector),
    'Escape leaves the heading');
  await home.click('.qd-toolbar [data-qd="editing"]');
  // A read after the toolbar call: every earlier request has been sent.
  await home.evaluate(() => fetch('/__api__/get-toolbar-state').then((r) => r.text()));
  check(dataCalls === 0, 'nothing was saved after Escape');

  // --- The picture dialog --------------------------------------------------
  await setToolbar(home, 'editing', true);
  await home.click('[data-block-id].hero [data-name="heroImage"]');
  await home.waitForSelector('.qd-dialog input[name="imageUrl"]');
  await home.waitForFunction(() => document.querySelector('.qd-dialog input[name="imageUrl"]').value !== '');
  const address = await home.inputValue('.qd-dialog input[name="imageUrl"]');
  await shot(home, 'picture-dialog');
  check(address === 'images/hero.svg', `the picture dialog shows the address relative to the site (${address})`);
  await home.click('.qd-dialog [data-qd="cancel"]');
  await setToolbar(home, 'editing', false);

  // --- Blocks for the page's kind, and blocks that render nothing -----------
  await setToolbar(home, 'designing', true);
  await home.click('[data-block-id].hero .qd-block-controls >> text=Replace');
  await home.waitForSelector('.qd-dialog [data-qd="choose"]');
  const offered = await home.$$eval('.qd-dialog [data-qd="choose"]', (nodes) => nodes.map((n) => n.dataset.blockName));
  await shot(home, 'library-home');
  check(offered.includes('_block_01_header_02_hero.html') && !offered.some((name) => /_content_|_directory_/.test(name)),
    `the home page is offered no document or folder blocks (${offered.length} offered)`);
  await home.click('.qd-dialog [data-qd="cancel"]');
  // A block for documents stored on the home page (by an older designer, or
  // by hand) renders nothing here, yet keeps its controls.
  const templateId = await home.getAttribute('body', 'data-page-template-id');
  const article = await home.evaluate(() => fetch('/__api__/get-library-blocks').then((r) => r.json())
    .then((blocks) => blocks.find((block) => block.blockName === '_block_03_content_03_article.html')));
  await afterReload(home, () => home.evaluate(([id, target, block]) => fetch(
    `/__api__/insert-block-after?pageTemplateId=${id}&targetBlockId=${target}`,
    { method: 'POST', body: JSON.stringify(block), headers: { [site_builder_plugin.api_token_header]: site_builder_plugin.api_token } }),
  [templateId, bannerId, article]), () => !!document.querySelector('.qd-block--empty .qd-block-controls'));
  await shot(home, 'empty-block');
  const stored = () => query('SELECT b.id FROM page_template_blocks b WHERE b.page_template_id = ? AND ' +
    "b.block_name = '_block_03_content_03_article.html'", templateId);
  check(stored().length === 1, 'the document block is stored in the home page template');
  await afterReload(home, () => home.click('.qd-block--empty .qd-block-controls >> text=Delete'),
    () => !document.querySelector('.qd-block--empty'));
  check(stored().length === 0, 'the block that rendered nothing was deleted through its own controls');

  // --- The toolbar leaves the last block's controls clear -------------------
  await home.evaluate(() => window.scrollTo(0, document.documentElement.scrollHeight));
  const toolbarBox = await home.locator('.qd-toolbar').boundingBox();
  const lastControls = home.locator('.qd-block-controls').last();
  for (const label of ['Add below', 'Replace', 'Delete']) {
    const box = await lastControls.locator(`text=${label}`).boundingBox();
    check(box && box.y >= 0 && box.y + box.height <= 900 && !overlaps(box, toolbarBox),
      `the last block's "${label}" is visible and clear of the toolbar`);
  }
  await shot(home, 'last-block-controls');
  await setToolbar(home, 'designing', false);
  await home.close();

  // --- A template change reaches every page of the template -----------------
  const first = await open('seasons/autumn.html');
  const second = await open('seasons/spring/sowing-plan.html');
  const blogTemplate = await first.evaluate(() => window.site_builder_plugin.page_template);
  check(blogTemplate === await second.evaluate(() => window.site_builder_plugin.page_template),
    `both pages are built from ${blogTemplate}`);
  const heroes = (page) => page.locator('[data-block-id].hero').count();
  const heroesBefore = await heroes(first);
  await setToolbar(first, 'designing', true);
  await first.click('.qd-block-controls >> nth=0 >> text=Add below');
  const heroChoice = '.qd-dialog [data-qd="choose"][data-block-name="_block_01_header_02_hero.html"]';
  await first.waitForSelector(heroChoice);
  await second.evaluate(() => { window.qdBeforeSave = true; });
  await afterReload(first, () => first.click(heroChoice),
    (count) => document.querySelectorAll('[data-block-id].hero').length === count, heroesBefore + 1);
  await second.waitForFunction((count) => !window.qdBeforeSave &&
    document.querySelectorAll('[data-block-id].hero').length === count, heroesBefore + 1, { timeout: 20000 });
  check(true, 'the other open page of the template shows the added block');
  await shot(second, 'template-other-page');
  const third = await open('seasons/spring/seed-swap-notes.html');
  check(await third.evaluate(() => window.site_builder_plugin.page_template) === blogTemplate &&
    await heroes(third) === heroesBefore + 1, 'the next page opened is built from the changed template');
  await setToolbar(first, 'designing', false);

  // --- Exports leave the designer out ----------------------------------------
  const exported = [];
  const walk = (folder) => {
    for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
      const full = path.join(folder, entry.name);
      if (entry.isDirectory()) walk(full);
      else exported.push(full);
    }
  };
  walk(options.export);
  const relative = exported.map((file) => path.relative(options.export, file));
  check(!relative.some((file) => /designer/i.test(file)), 'the export holds no designer file');
  check(!exported.filter((file) => file.endsWith('.html'))
    .some((file) => fs.readFileSync(file, 'utf8').includes('designer')), 'no exported page links the designer');
});
