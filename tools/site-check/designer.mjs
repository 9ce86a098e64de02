// Drives the in-page site designer in headless Chromium against a site served
// by `quillory --publisher-cli run`: turns editing on with the designer's own
// toolbar, types a new heading into the home page's banner, removes and
// restores the banner picture, adds a block below the banner from the block
// library, reloads the page, and checks that
// both changes are in the page and in the project database. Screenshots of
// every step go to the output folder (designer-*.png).
//
// On a document's page it then restyles the title block, sets a piece of
// code through the site settings and chooses another page template.
//
//   node designer.mjs --base http://127.0.0.1:PORT --project PROJECT_FOLDER
//                     --out FOLDER [--page index.html] [--document welcome.html
//                     --source Welcome.md] [--chromium /usr/bin/chromium]
//
// Exits with 0 when every check passed, 1 otherwise.

import { openDesignerSession, queryProject } from './designer-session.mjs';

const options = {
  chromium: '/usr/bin/chromium',
  page: 'index.html',
  document: 'welcome.html',
  source: 'Welcome.md',
};
const argv = process.argv.slice(2);
for (let i = 0; i < argv.length; i += 2) options[argv[i].replace(/^--/, '')] = argv[i + 1];
for (const required of ['base', 'project', 'out']) {
  if (!options[required]) {
    console.error(`designer: missing --${required}`);
    process.exit(2);
  }
}

const query = (sql) => queryProject(options.project, sql);

function check(condition, message) {
  if (!condition) throw new Error(message);
  console.log(`designer: ok - ${message}`);
}

const heading = `Planted by the designer <b>&amp; {{title}} ${Date.now()}</b>`;
const session = await openDesignerSession({ chromiumPath: options.chromium, outFolder: options.out, prefix: 'designer' });
const { context, shot } = session;
let status = 1;

try {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.on('dialog', (dialog) => dialog.accept());
  const url = `${options.base.replace(/\/$/, '')}/${options.page}`;
  await page.goto(url, { waitUntil: 'load', timeout: 15000 });
  await page.waitForSelector('.qd-toolbar', { timeout: 10000 });
  const reloaded = async (condition, argument) => {
    await page.waitForFunction(condition, argument, { timeout: 20000 });
    await page.waitForLoadState('load');
    await page.waitForSelector('.qd-toolbar');
  };
  const markPage = () => page.evaluate(() => { window.qdBeforeSave = true; });

  await page.waitForFunction(() => document.querySelector('.qd-toolbar [data-qd="editing"]'));
  const heroesBefore = await page.locator('[data-block-id].hero').count();
  check(heroesBefore >= 1, `the page has a banner block (${heroesBefore})`);
  await shot(page, 'toolbar');

  // Editing through the toolbar.
  await page.click('.qd-toolbar [data-qd="editing"]');
  const title = page.locator('[data-block-id].hero [data-name="heroTitle"]').first();
  await title.waitFor({ state: 'visible' });
  await page.waitForFunction(() => document.querySelector('.hero [data-name="heroTitle"]').isContentEditable);
  await shot(page, 'editing');
  await title.click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type(heading);
  await shot(page, 'typed');
  // The page is rebuilt and reloaded by the live-reload socket: a mark left
  // on this page tells the reloaded page apart.
  await page.evaluate(() => { window.qdBeforeSave = true; });
  const saved = page.waitForResponse((response) => response.url().includes('/__api__/set-data'));
  await page.keyboard.press('Enter');
  check((await saved).status() === 200, 'the heading was saved through set-data');
  await page.waitForFunction(
    (text) => !window.qdBeforeSave &&
      document.querySelector('.hero [data-name="heroTitle"]')?.textContent.trim() === text,
    heading,
    { timeout: 20000 },
  );
  await page.waitForLoadState('load');
  await shot(page, 'heading-saved');

  // Removing the banner picture through its dialog, then restoring it from
  // the block's controls.
  await page.click('.hero [data-name="heroImage"]');
  await page.waitForSelector('.qd-dialog [data-qd="remove"]');
  await shot(page, 'picture-dialog');
  await markPage();
  await page.click('.qd-dialog [data-qd="remove"]');
  await reloaded(() => !window.qdBeforeSave && !document.querySelector('.hero [data-name="heroImage"]'));
  console.log('designer: ok - the banner picture was removed');
  await page.click('.qd-toolbar [data-qd="designing"]');
  await page.waitForSelector('.hero .qd-block-controls [data-qd="restore"]');
  await shot(page, 'blocks');
  await markPage();
  await page.click('.hero .qd-block-controls [data-qd="restore"]');
  await reloaded(() => !window.qdBeforeSave && !!document.querySelector('.hero [data-name="heroImage"]'));
  console.log('designer: ok - the banner picture was restored');

  // Adding a block below the banner from the library.
  await page.waitForSelector('.hero .qd-block-controls [data-qd="add-below"]');
  await page.click('.hero .qd-block-controls [data-qd="add-below"]');
  const choice = '.qd-dialog [data-qd="choose"][data-block-name="_block_01_header_02_hero.html"]';
  await page.waitForSelector(choice);
  await shot(page, 'library');
  const inserted = page.waitForResponse((response) => response.url().includes('/__api__/insert-block-after'));
  await page.click(choice);
  check((await inserted).status() === 200, 'the block was added through insert-block-after');
  await page.waitForFunction(
    (count) => document.querySelectorAll('[data-block-id].hero').length === count,
    heroesBefore + 1,
    { timeout: 20000 },
  );
  await page.waitForLoadState('load');
  await shot(page, 'block-added');

  // A fresh load shows both changes, and so does the database.
  await page.reload({ waitUntil: 'load' });
  await page.waitForSelector('.qd-toolbar');
  const shown = await page.locator('.hero [data-name="heroTitle"]').first().textContent();
  check(shown.trim() === heading, 'after a reload the banner heading is the typed text, shown as text');
  check((await page.locator('.hero [data-name="heroTitle"] b').count()) === 0, 'the typed markup did not become HTML');
  check((await page.locator('[data-block-id].hero').count()) === heroesBefore + 1, 'after a reload the added block is there');
  // Leave the toolbar off for whoever opens the site next.
  for (const name of ['editing', 'designing']) {
    if ((await page.getAttribute(`.qd-toolbar [data-qd="${name}"]`, 'aria-pressed')) === 'true')
      await page.click(`.qd-toolbar [data-qd="${name}"]`);
  }
  await shot(page, 'reloaded');

  // A document page: an element's style, a site setting and the page
  // template, each through its dialog.
  const documentUrl = `${options.base.replace(/\/$/, '')}/${options.document}`;
  await page.goto(documentUrl, { waitUntil: 'load', timeout: 15000 });
  await page.waitForSelector('.qd-toolbar [data-qd="styling"]');

  await page.click('.qd-toolbar [data-qd="styling"]');
  await page.click('.doc-header[data-stylable="true"]', { position: { x: 5, y: 5 } });
  await page.waitForSelector('.qd-dialog input[name="backgroundColor"]');
  await page.fill('.qd-dialog input[name="backgroundColor"]', '#fdf2d0');
  await shot(page, 'style-dialog');
  await markPage();
  await page.click('.qd-dialog [data-qd="save"]');
  await reloaded(() => !window.qdBeforeSave &&
    getComputedStyle(document.querySelector('.doc-header')).backgroundColor === 'rgb(253, 242, 208)');
  console.log('designer: ok - the element style shows on the rebuilt page');
  await page.click('.qd-toolbar [data-qd="styling"]');
  await shot(page, 'style-saved');

  await page.click('.qd-toolbar [data-qd="settings"]');
  await page.waitForSelector('.qd-dialog textarea[name="codeBeforeBodyEnd"]');
  await page.fill('.qd-dialog textarea[name="codeBeforeBodyEnd"]', '<p id="qd-injected">Injected by the settings</p>');
  await shot(page, 'settings-dialog');
  await markPage();
  await page.click('.qd-dialog [data-qd="save"]');
  await reloaded(() => !window.qdBeforeSave && !!document.getElementById('qd-injected'));
  console.log('designer: ok - the code of the site settings is in the rebuilt page');

  await page.click('.qd-toolbar [data-qd="template"]');
  await page.waitForSelector('.qd-dialog input[value="content_template_2_docs.html"]');
  await page.check('.qd-dialog input[value="content_template_2_docs.html"]');
  await shot(page, 'template-dialog');
  await markPage();
  await page.click('.qd-dialog [data-qd="save"]');
  await reloaded(() => !window.qdBeforeSave && window.site_builder_plugin &&
    window.site_builder_plugin.page_template === 'content_template_2_docs.html');
  console.log('designer: ok - the document is shown with the chosen page template');
  await shot(page, 'template-chosen');
  const chosen = query("SELECT content_template FROM file_metadata WHERE full_path = '" +
    options.source.replace(/'/g, "''") + "'");
  check(chosen.length === 1 && chosen[0][0] === 'content_template_2_docs.html', 'the choice is stored for the document');

  const rows = query("SELECT data_json FROM page_template_data WHERE data_name = 'heroTitle' AND block_id IS NOT NULL");
  check(rows.some(([json]) => JSON.parse(json).dataValue === heading), 'the heading is stored as the block\'s own value');
  const blocks = query("SELECT b.block_name, b.position_id FROM page_template_blocks b JOIN page_templates t " +
    "ON b.page_template_id = t.id WHERE t.relative_path = 'index.html' ORDER BY b.position_id");
  const names = blocks.map(([name]) => name);
  check(names.filter((name) => name === '_block_01_header_02_hero.html').length === heroesBefore + 1,
    `the template holds the added block (${names.join(', ')})`);
  check(blocks.every(([, position], index) => position === index), 'block positions run 0..n-1');
  check(errors.length === 0, `no script errors on the page${errors.length ? ': ' + errors.join('; ') : ''}`);
  console.log(`designer: ${url} passed`);
  status = 0;
} catch (error) {
  console.error(`designer: FAILED: ${error.message}`);
} finally {
  await session.close();
}
process.exit(status);
