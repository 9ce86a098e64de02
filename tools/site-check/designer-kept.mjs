// Checks that the in-page designer keeps what the owner typed when a page
// goes in a race, with a dialog open or without its server, and that every
// block control acts on the block the page shows: run against a site served
// by `quillory --publisher-cli run` with QUILLORY_RUN_CALL_DELAY_MS set, so
// that every change waits on the server before it is stored. It stops the
// server at its end.
//
//  - a page left (reloaded) while another page's save of the same field is
//    on its way: its own save, refused after it is gone, comes back at the
//    next load and can be stored;
//  - a reload and a tab close with the Settings, Picture or Style dialog
//    holding typing: the browser asks first;
//  - "Delete" and "Move down" from a page held for an open edit after
//    another page replaced the block: refused with a word, nothing changed;
//  - "Restore removed" on a banner whose picture was removed, then changed
//    by another page: refused, nothing reset; a changed picture is not
//    offered for restoring;
//  - a script left open in "Code before </head>": refused, nothing stored,
//    the designer still on every page; closed, it is stored and runs;
//  - a double click on "Move down": both moves made;
//  - the same template chosen in the Template dialogs of two pages: taken;
//  - the server stopped with typing in a field: leaving asks first.
//
// Screenshots of the messages go to the output folder (kept-*.png).
//
//   node designer-kept.mjs --base http://127.0.0.1:PORT --project PROJECT_FOLDER
//                          --out FOLDER [--chromium /usr/bin/chromium]
//
// Exits with 0 when every check passed, 1 otherwise.

import { runChecks, startEditingCheck } from './designer-session.mjs';

const { options, query, check, session, errors, steps } = await startEditingCheck('designer-kept', 'kept', {
  document: 'seasons/autumn.html',
  source: 'Seasons/Autumn.md',
});
const { shot } = session;
const { open, ready, notReloaded, textOf, typeInto, reloadedWith, storedBlockText, until,
  rebuiltAfterLastWrite, settled, responseOf, leaveQuestion, tasksRun, storedOrder, setToolbar, twoTemplateDialogs,
  storedTemplate, chooseTemplate } = steps;
const WAITING = '.qd-toolbar [data-qd="waiting"]';
const CONFLICT = '.qd-toolbar [data-qd="conflict"]';
const BLOCK_REFUSED = '.qd-toolbar [data-qd="block-refused"]';

const storedBlockName = (id) => query('SELECT block_name FROM page_template_blocks WHERE id = ?', id)[0]?.[0];
const storedSetting = (name) => {
  const row = query('SELECT data_json FROM project_metadata WHERE data_name = ?', name)[0];
  return row ? JSON.parse(row[0]).dataValue : undefined;
};

// A designer call made by the page itself, with its token, as another tab
// of the owner would make it (no body: a GET).
const callFrom = (page, call, body) => page.evaluate(([name, data]) => {
  const config = window.site_builder_plugin;
  const area = document.createElement('textarea');
  area.innerHTML = config.api_token;
  const init = { headers: { [config.api_token_header]: area.value } };
  if (data !== null) {
    init.method = 'POST';
    init.headers['Content-Type'] = 'application/json';
    init.body = JSON.stringify(data);
  }
  return fetch(`/__api__/${name}`, init).then((response) => response.status);
}, [call, body === undefined ? null : body]);

// The ids of the blocks the page shows with their controls, in stored order.
const blocksWithControls = (page, order) => page.evaluate((ids) => ids.filter((id) =>
  !!document.querySelector(`[data-block-id="${id}"] .qd-block-controls`)), order);

await runChecks('designer-kept', { session, errors, check }, async () => {
  const stamp = Date.now();
  let home = await open('index.html');
  const heroId = await home.getAttribute('[data-block-id].hero', 'data-block-id');
  const templateId = await home.getAttribute('body', 'data-page-template-id');
  const lead = `[data-block-id="${heroId}"] [data-name="heroText"]`;

  // --- A page left while another page's save of the same field is on its way
  let other = await open('index.html');
  const mine = `Typed on the page that was left ${stamp}`;
  const theirs = `Saved first by the other page ${stamp}`;
  await typeInto(home, lead, mine);
  await typeInto(other, lead, theirs);
  const theirSave = other.waitForRequest((request) => request.url().includes('/__api__/set-data'));
  await other.keyboard.press('Enter');
  await theirSave;
  await other.waitForTimeout(575);
  const leftAsked = leaveQuestion(home, 'accept');
  const homeLeavingSave = home.waitForRequest((request) => request.url().includes('/__api__/set-data'));
  await home.evaluate(() => location.reload());
  await leftAsked;
  await homeLeavingSave;
  await home.waitForLoadState('load');
  // The leaving save is refused once the other page's text is stored.
  check(await until(() => storedBlockText(heroId, 'heroText') === theirs, 20000),
    `the other page's text, saved first, is stored (${storedBlockText(heroId, 'heroText')})`);
  await home.waitForSelector(CONFLICT, { state: 'visible', timeout: 30000 }).catch(async (error) => {
    console.error('designer-kept: kept texts', await home.evaluate(() => JSON.stringify(localStorage)),
      await home.textContent('.qd-toolbar'), await textOf(home, lead));
    throw error;
  });
  check((await textOf(home, lead)) === mine, 'the next load of the page left shows its typing back in the field');
  await shot(home, 'left-in-a-race-offered');
  // Stored from the page as it is: "Keep mine" over the other text, or "Try
  // again" when the page loaded before the other save was stored.
  for (let round = 0; round < 3 && storedBlockText(heroId, 'heroText') !== mine; round++) {
    await home.waitForSelector(CONFLICT, { state: 'visible', timeout: 30000 });
    const choice = (await home.isVisible(`${CONFLICT} [data-qd="keep-mine"]`)) ? 'keep-mine' : 'try-again';
    const stored = responseOf(home, 'set-data');
    await home.click(`${CONFLICT} [data-qd="${choice}"]`);
    await stored;
  }
  check(await until(() => storedBlockText(heroId, 'heroText') === mine),
    'the text of the page left in the race is stored from its next load');
  await home.close();
  await other.close();
  await rebuiltAfterLastWrite();
  home = await open('index.html');
  check((await textOf(home, lead)) === mine && !(await home.isVisible(CONFLICT)),
    'a later load shows the stored text and offers nothing more');

  // --- Dialogs holding typing ---------------------------------------------------
  const dialogs = [
    { name: 'Settings', open: async (page) => {
      await page.click('.qd-toolbar [data-qd="settings"]');
      await page.waitForSelector('.qd-dialog textarea[name="codeBeforeHeadEnd"]');
      await page.click('.qd-dialog textarea[name="codeBeforeHeadEnd"]');
      await page.keyboard.type('<meta name="typed" content="yes">');
    } },
    { name: 'Picture', open: async (page) => {
      await page.click(`[data-block-id="${heroId}"] [data-name="heroImage"]`);
      await page.waitForSelector('.qd-dialog .qd-picture');
      await tasksRun(page);
      await page.click('.qd-dialog input[name="imageAltText"]');
      await page.keyboard.press('End');
      await page.keyboard.type(' typed');
    } },
    { name: 'Style', open: async (page) => {
      await setToolbar(page, 'styling', true);
      await page.click(`[data-block-id="${heroId}"].hero`, { position: { x: 5, y: 5 } });
      await page.waitForSelector('.qd-dialog:not([data-qd-loading]) input[name="width"]');
      await page.click('.qd-dialog input[name="width"]');
      await page.keyboard.type('50%');
    } },
  ];
  for (const dialog of dialogs) {
    await dialog.open(home);
    const reloadAsked = leaveQuestion(home, 'dismiss');
    await home.evaluate(() => location.reload());
    check(await reloadAsked, `reloading with typing in the ${dialog.name} dialog asks first`);
    await tasksRun(home);
    check(await notReloaded(home) && await home.isVisible('.qd-dialog'), `staying keeps the ${dialog.name} dialog`);
    const closeAsked = leaveQuestion(home, 'dismiss');
    await home.close({ runBeforeUnload: true });
    check(await closeAsked, `closing the tab with typing in the ${dialog.name} dialog asks first`);
    await tasksRun(home);
    check(await notReloaded(home) && await home.isVisible('.qd-dialog'), `staying keeps the ${dialog.name} dialog open`);
    if (dialog.name === 'Style') await shot(home, 'style-dialog-kept');
    await home.click('.qd-dialog [data-qd="cancel"]');
    if (dialog.name === 'Style') await setToolbar(home, 'styling', false);
  }
  await home.close();

  // --- Delete and Move down after another page replaced the block --------------
  home = await open('index.html');
  await setToolbar(home, 'designing', true);
  other = await open('index.html');
  await setToolbar(other, 'designing', true);
  for (const page of [home, other]) await page.waitForSelector('.qd-block-controls');
  const orderBefore = storedOrder(templateId);
  // A block the page shows that is neither the banner nor the last.
  const target = (await blocksWithControls(home, orderBefore.slice(0, -1))).find((id) => id !== heroId);
  const nameBefore = storedBlockName(target);
  const banner = '_block_01_header_02_hero.html';
  check(!!target && nameBefore !== banner, `the page shows a block to replace (${target}, ${nameBefore})`);
  await typeInto(home, lead, `Held for an edit ${stamp}`);
  await other.click(`[data-block-id="${target}"] .qd-block-controls [data-qd="replace"]`);
  await other.waitForSelector(`.qd-dialog [data-qd="choose"][data-block-name="${banner}"]`);
  const replacedElsewhere = responseOf(other, 'replace-block');
  await other.click(`.qd-dialog [data-qd="choose"][data-block-name="${banner}"]`);
  check((await replacedElsewhere).status() === 200 && storedBlockName(target) === banner,
    'the other page replaced the block');
  await home.waitForSelector(WAITING, { state: 'visible', timeout: 30000 });
  home.once('dialog', (question) => question.accept());
  const deleted = responseOf(home, 'delete-block');
  await home.click(`[data-block-id="${target}"] .qd-block-controls [data-qd="delete"]`);
  check((await deleted).status() === 409, 'deleting the block the page shows, replaced elsewhere, is refused');
  await home.waitForSelector(BLOCK_REFUSED, { state: 'visible' });
  await tasksRun(home);
  const deleteMessage = await home.textContent(BLOCK_REFUSED);
  check(deleteMessage.includes('nothing was deleted') && await notReloaded(home), `the page says so: ${deleteMessage}`);
  await shot(home, 'delete-replaced-refused');
  const moved = responseOf(home, 'move-down-block');
  await home.click(`[data-block-id="${target}"] .qd-block-controls [data-qd="move-down"]`);
  check((await moved).status() === 409, 'moving the block the page shows, replaced elsewhere, is refused');
  await tasksRun(home);
  const moveMessage = await home.textContent(BLOCK_REFUSED);
  check(moveMessage.includes('nothing was moved'), `the page says so: ${moveMessage}`);
  check(JSON.stringify(storedOrder(templateId)) === JSON.stringify(orderBefore) && storedBlockName(target) === banner,
    'the block the other page put in is neither deleted nor moved');
  await home.click(`${BLOCK_REFUSED} [data-qd="close-refusal"]`);
  await reloadedWith(home, {});
  await ready(home);
  // Put back as it was, from the page as stored.
  await rebuiltAfterLastWrite();
  await settled(home);
  await home.waitForSelector(`[data-block-id="${target}"] .qd-block-controls [data-qd="replace"]`);
  await home.click(`[data-block-id="${target}"] .qd-block-controls [data-qd="replace"]`);
  await home.waitForSelector(`.qd-dialog [data-qd="choose"][data-block-name="${nameBefore}"]`);
  const putBack = responseOf(home, 'replace-block');
  await home.click(`.qd-dialog [data-qd="choose"][data-block-name="${nameBefore}"]`);
  check((await putBack).status() === 200 && storedBlockName(target) === nameBefore, 'the block is put back');
  await home.close();
  await other.close();
  await rebuiltAfterLastWrite();

  // --- A double click on "Move down" --------------------------------------------
  home = await open('index.html');
  await setToolbar(home, 'designing', true);
  await home.waitForSelector('.qd-block-controls');
  const orderNow = storedOrder(templateId);
  const first = (await blocksWithControls(home, orderNow.slice(0, -2)))[0];
  check(!!first, `the page shows a block with two blocks after it (${orderNow})`);
  const at = orderNow.indexOf(first);
  // Both clicks of a double click each move the block one place.
  for (const [way, places] of [['down', 2], ['up', 0]]) {
    const statuses = [];
    const counted = (response) => {
      if (response.url().includes(`/__api__/move-${way}-block`)) statuses.push(response.status());
    };
    home.on('response', counted);
    await home.dblclick(`[data-block-id="${first}"] .qd-block-controls [data-qd="move-${way}"]`);
    check(await until(() => statuses.length === 2, 20000), `both clicks moving ${way} were sent (${statuses})`);
    home.off('response', counted);
    check(statuses.every((code) => code === 200), `both moves ${way} were made (${statuses})`);
    check(storedOrder(templateId).indexOf(first) === at + places,
      `the block went two places ${way} (${storedOrder(templateId)})`);
    await rebuiltAfterLastWrite();
    await settled(home);
    await ready(home);
    await home.waitForSelector(`[data-block-id="${first}"] .qd-block-controls`);
  }
  check(JSON.stringify(storedOrder(templateId)) === JSON.stringify(orderNow), 'the order is as before');

  // --- "Restore removed" after a picture change ----------------------------------
  await rebuiltAfterLastWrite();
  await settled(home);
  const banners = `[data-block-id="${heroId}"]`;
  await home.waitForSelector(`${banners} .qd-block-controls`);
  check(await home.locator(`${banners} .qd-block-controls [data-qd="restore"]`).count() === 0,
    'a banner showing its picture is offered no "Restore removed"');
  await home.click(`${banners} [data-name="heroImage"]`);
  await home.waitForSelector('.qd-dialog [data-qd="remove"]');
  const removedSave = responseOf(home, 'set-data');
  await home.click('.qd-dialog [data-qd="remove"]');
  check((await removedSave).status() === 200, 'the banner\'s picture was removed');
  await reloadedWith(home, {});
  await ready(home);
  await home.waitForSelector(`${banners} .qd-block-controls [data-qd="restore"]`);
  check(await home.locator(`${banners} [data-name="heroImage"]`).count() === 0, 'the banner shows no picture');
  // Held for an edit, the page still shows the picture removed while another
  // page puts a picture in.
  await typeInto(home, lead, `Held while the picture changes ${stamp}`);
  other = await open('index.html');
  // Loaded before the rebuild of the removal, it would reload once and drop
  // the call it makes.
  await settled(other);
  const picture = { imageUrl: '{{outputRootRelativeToCurrent}}/images/beds.png', imageAltText: 'Beds' };
  check(await callFrom(other, `set-data?blockId=${heroId}&dataName=heroImage&dataScope=templateBlock`,
    { dataType: 'image', dataScope: 'templateBlock', dataValue: picture }) === 200, 'another page put a picture in');
  await home.waitForSelector(WAITING, { state: 'visible', timeout: 30000 });
  const restored = responseOf(home, 'reset-deleted-elements');
  await home.click(`${banners} .qd-block-controls [data-qd="restore"]`);
  check((await restored).status() === 409, 'restoring the picture changed elsewhere is refused');
  await home.waitForSelector(BLOCK_REFUSED, { state: 'visible' });
  await shot(home, 'restore-changed-refused');
  const kept = storedBlockText(heroId, 'heroImage');
  check(kept?.imageUrl === picture.imageUrl && kept?.imageAltText === picture.imageAltText,
    `the other page's picture is kept (${JSON.stringify(kept)})`);
  await home.click(`${BLOCK_REFUSED} [data-qd="close-refusal"]`);
  await reloadedWith(home, {});
  await ready(home);
  await home.waitForSelector(`${banners} .qd-block-controls`);
  check(await home.locator(`${banners} [data-name="heroImage"]`).count() === 1 &&
    await home.locator(`${banners} .qd-block-controls [data-qd="restore"]`).count() === 0,
  'loaded again, the changed picture shows and is offered no "Restore removed"');
  await setToolbar(home, 'designing', false);
  await home.close();
  await other.close();
  await rebuiltAfterLastWrite();

  // --- A script left open in "Code before </head>" ---------------------------------
  home = await open('index.html');
  const codeBefore = storedSetting('codeBeforeHeadEnd');
  await home.click('.qd-toolbar [data-qd="settings"]');
  await home.waitForSelector('.qd-dialog textarea[name="codeBeforeHeadEnd"]');
  await home.fill('.qd-dialog textarea[name="codeBeforeHeadEnd"]', '');
  await home.click('.qd-dialog textarea[name="codeBeforeHeadEnd"]');
  await home.keyboard.type('<script>window.qdPasted = 1;');
  const refusedSettings = responseOf(home, 'set-site-settings');
  await home.click('.qd-dialog [data-qd="save"]');
  check((await refusedSettings).status() === 400, 'a script left open is refused');
  const codeMessage = await home.textContent('.qd-dialog [role="alert"]');
  check(codeMessage.includes('nothing was stored') && codeMessage.includes('codeBeforeHeadEnd'),
    `the dialog says why: ${codeMessage}`);
  await shot(home, 'open-script-refused');
  check(storedSetting('codeBeforeHeadEnd') === codeBefore, 'nothing was stored');
  // Closed, the same code is stored and runs on every page, the designer with it.
  await home.click('.qd-dialog textarea[name="codeBeforeHeadEnd"]');
  await home.keyboard.press('Control+End');
  await home.keyboard.type('</script>');
  const savedSettings = responseOf(home, 'set-site-settings');
  await home.click('.qd-dialog [data-qd="save"]');
  check((await savedSettings).status() === 200, 'the closed script is stored');
  await reloadedWith(home, {});
  await ready(home);
  check(await home.evaluate(() => window.qdPasted === 1 && !!document.querySelector('.qd-toolbar')),
    'the closed script runs and the designer is there');
  await home.click('.qd-toolbar [data-qd="settings"]');
  await home.waitForSelector('.qd-dialog textarea[name="codeBeforeHeadEnd"]');
  await home.fill('.qd-dialog textarea[name="codeBeforeHeadEnd"]', codeBefore || '');
  const emptied = responseOf(home, 'set-site-settings');
  await home.click('.qd-dialog [data-qd="save"]');
  check((await emptied).status() === 200, 'the code is put back');
  await reloadedWith(home, {});
  await home.close();
  await rebuiltAfterLastWrite();

  // --- The same template chosen in two pages ------------------------------------
  const { left, right, started, choices } = await twoTemplateDialogs(options.document);
  const chosen = choices.find((value) => value !== started);
  check(!!chosen, `the dialog offers another template than ${started} (${choices})`);
  for (const page of [left, right]) {
    await page.check(`.qd-dialog input[name="qd-template"][value="${chosen}"]`);
    const saved = responseOf(page, 'set-content-template');
    await page.click('.qd-dialog [data-qd="save"]');
    check((await saved).status() === 200 && storedTemplate(options.source) === chosen,
      `the choice of ${chosen} is taken on the ${page === left ? 'first' : 'second'} page too`);
  }
  for (const page of [left, right]) await reloadedWith(page, {});
  await ready(left);
  check(await chooseTemplate(left, started) === 200 && storedTemplate(options.source) === started,
    'the template is chosen back');
  await left.close();
  await right.close();
  await rebuiltAfterLastWrite();

  // --- The server stopped with typing in a field ----------------------------------
  home = await open('index.html');
  const unreachable = home.evaluate(() => new Promise((resolve) => {
    window.addEventListener('quillory-server-reachability', (event) => { if (!event.detail.reachable) resolve(true); });
  }));
  await typeInto(home, lead, `Typed as the server stopped ${stamp}`);
  check(await callFrom(home, 'quit') === 200, 'the server was asked to stop');
  check(await unreachable, 'the page hears that the server cannot be reached');
  const stoppedAsked = leaveQuestion(home, 'dismiss');
  await home.evaluate(() => location.reload());
  check(await stoppedAsked, 'reloading with typing while the server cannot be reached asks first');
  await tasksRun(home);
  check(await notReloaded(home) && (await textOf(home, lead)) === `Typed as the server stopped ${stamp}`,
    'staying keeps the typing');
  await shot(home, 'server-stopped-kept');
});
