// Checks that the in-page designer keeps what the owner typed or did when a
// page is left, or is older than what is stored, while the server is busy:
// run against a site served by `quillory --publisher-cli run` with
// QUILLORY_RUN_CALL_DELAY_MS set, so that every change waits on the server
// before it is stored.
//
//  - Enter, typing again in the same field, then a click on a link of the
//    page (and: a click elsewhere, then a reload), leaving anyway: the text
//    typed last is what is stored;
//  - two pages: one saves the field the other is typing in; the other,
//    reloaded, asks first, keeps the typing and can store it;
//  - the Template dialogs of two pages: the second choice, over the one the
//    first page stored, is refused and told, not stored;
//  - a block moved from a page held for an open edit after another page
//    moved one: refused with a word, nothing moved; once the page shows the
//    stored order, the move is made as shown;
//  - "Add below" on a block another page deleted, and "Replace" on one
//    another page replaced: the refusal is told, and the message stays until
//    the owner closes it.
//
// Screenshots of the messages go to the output folder (held-*.png).
//
//   node designer-held.mjs --base http://127.0.0.1:PORT --project PROJECT_FOLDER
//                          --out FOLDER [--chromium /usr/bin/chromium]
//
// Exits with 0 when every check passed, 1 otherwise.

import { runChecks, startEditingCheck } from './designer-session.mjs';

const { options, query, check, base, session, errors, steps } = await startEditingCheck('designer-held', 'held', {
  document: 'seasons/autumn.html',
  source: 'Seasons/Autumn.md',
});
const { shot } = session;
const { open, ready, notReloaded, textOf, typeInto, finish, reloadedWith, storedBlockText, until,
  rebuiltAfterLastWrite, settled, responseOf, leaveQuestion, tasksRun, storedOrder, setToolbar, twoTemplateDialogs,
  storedTemplate, chooseTemplate } = steps;
const WAITING = '.qd-toolbar [data-qd="waiting"]';
const CONFLICT = '.qd-toolbar [data-qd="conflict"]';
const BLOCK_REFUSED = '.qd-toolbar [data-qd="block-refused"]';

// The ids of the page template's blocks as a page shows them.
const shownOrder = (page) => page.evaluate(() => {
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_COMMENT);
  const ids = [];
  while (walker.nextNode()) {
    const match = /^qd-block:(\d+)/.exec(walker.currentNode.nodeValue.trim());
    if (match) ids.push(match[1]);
  }
  return ids;
});

await runChecks('designer-held', { session, errors, check }, async () => {
  const stamp = Date.now();
  let home = await open('index.html');
  const heroId = await home.getAttribute('[data-block-id].hero', 'data-block-id');
  const templateId = await home.getAttribute('body', 'data-page-template-id');
  const title = `[data-block-id="${heroId}"] [data-name="heroTitle"]`;
  const lead = `[data-block-id="${heroId}"] [data-name="heroText"]`;

  // --- Enter, typing again, a click on a link: the last text goes ------------
  // A link of the page that is no text field, marked for the click.
  const link = await home.evaluate(() => {
    const found = Array.from(document.querySelectorAll('a[href]')).find((anchor) => {
      const box = anchor.getBoundingClientRect();
      return box.width > 0 && box.height > 0 && !anchor.closest('[contenteditable], .qd-toolbar') &&
        !anchor.querySelector('[contenteditable]') && /\.html$/.test(anchor.pathname) &&
        anchor.pathname !== location.pathname && anchor.origin === location.origin;
    });
    if (!found) return '';
    found.setAttribute('data-check-link', '');
    return found.href;
  });
  check(link !== '', `the home page has a link to follow (${link})`);
  for (const way of ['link', 'reload']) {
    const first = `First text (${way}) ${stamp}`;
    const last = `${first}, then more`;
    await typeInto(home, title, first);
    const firstSave = home.waitForRequest((request) => request.url().includes('/__api__/set-data'));
    let firstAnswered = false;
    const answered = (response) => { if (response.url().includes('/__api__/set-data')) firstAnswered = true; };
    home.on('response', answered);
    await home.keyboard.press('Enter');
    await firstSave;
    await home.click(title);
    await home.keyboard.press('End');
    await home.keyboard.type(', then more');
    const asked = leaveQuestion(home, 'accept');
    if (way === 'link') {
      await home.click('[data-check-link]');
    } else {
      // Elsewhere on the page, on a text that is no field, link or picture:
      // the field loses the caret, its save waits behind the first one.
      const found = await home.evaluate(() => {
        const plain = Array.from(document.querySelectorAll('p, h2, h3, li')).find((node) => {
          const box = node.getBoundingClientRect();
          return box.width > 0 && box.height > 0 && box.top >= 0 && node.textContent.trim() !== '' &&
            !node.closest('[contenteditable], a, .qd-toolbar, [data-name]') &&
            !node.querySelector('[contenteditable], a, img, [data-name]');
        });
        if (plain) plain.setAttribute('data-check-elsewhere', '');
        return !!plain;
      });
      check(found, 'the page has a plain text to click');
      await home.click('[data-check-elsewhere]');
      check(await home.evaluate((selector) => document.activeElement !== document.querySelector(selector), title),
        'the field lost the caret');
      await home.evaluate(() => location.reload());
    }
    check(await asked, `leaving by ${way} while the first save is under way asks first`);
    home.off('response', answered);
    check(!firstAnswered, `the first save was still under way as the page was left (${way})`);
    await home.waitForLoadState('load');
    check(await until(() => storedBlockText(heroId, 'heroTitle') === last),
      `leaving by ${way}, the text typed last is stored (${storedBlockText(heroId, 'heroTitle')})`);
    await home.close();
    await rebuiltAfterLastWrite();
    home = await open('index.html');
    check((await textOf(home, title)) === last, `the page opened again shows the text typed last (${way})`);
  }

  // --- Another page saves the field this one is typing in ----------------
  await home.close();
  await rebuiltAfterLastWrite();
  home = await open('index.html');
  let other = await open('index.html');
  const mine = `Typed on the page left behind ${stamp}`;
  const theirs = `Saved by the other page ${stamp}`;
  await typeInto(home, lead, mine);
  await typeInto(other, lead, theirs);
  check(await finish(other) === 200, 'the other page saved the field');
  await home.waitForSelector(WAITING, { state: 'visible', timeout: 30000 });
  const reloadAsked = leaveQuestion(home, 'dismiss');
  await home.evaluate(() => location.reload());
  check(await reloadAsked, 'reloading the page whose field holds typing while a newer version waits asks first');
  // The save that went as the page was to be left is refused over the other
  // page's text; staying, the owner is told and chooses.
  await home.waitForSelector(CONFLICT, { state: 'visible', timeout: 30000 });
  await shot(home, 'newer-version-stayed');
  check(await notReloaded(home) && (await textOf(home, lead)) === mine, 'staying keeps the typing');
  check((await home.textContent(CONFLICT)).includes(theirs), 'the page shows the other page\'s stored text');
  const kept = responseOf(home, 'set-data');
  await home.click('.qd-toolbar [data-qd="keep-mine"]');
  check((await kept).status() === 200, 'keeping the typed text over the other page\'s stores it');
  check(storedBlockText(heroId, 'heroText') === mine, 'the typing of the page left behind is stored');
  await reloadedWith(home, { [lead]: mine });
  await home.close();
  await other.close();
  await rebuiltAfterLastWrite();

  // --- The Template dialogs of two pages ------------------------------------
  const { left, right, started, choices } = await twoTemplateDialogs(options.document);
  const leftChoice = choices.find((value) => value !== started);
  check(!!leftChoice && choices.includes(started), `the dialog offers ${started} and another template (${choices})`);
  await left.check(`.qd-dialog input[name="qd-template"][value="${leftChoice}"]`);
  const leftSaved = responseOf(left, 'set-content-template');
  await left.click('.qd-dialog [data-qd="save"]');
  check((await leftSaved).status() === 200, `the left page chose ${leftChoice}`);
  check(storedTemplate(options.source) === leftChoice, 'the database holds the left page\'s choice');
  // The right page's dialog still shows the template it opened with.
  await right.check(`.qd-dialog input[name="qd-template"][value="${started}"]`);
  const rightSaved = responseOf(right, 'set-content-template');
  await right.click('.qd-dialog [data-qd="save"]');
  check((await rightSaved).status() === 409, 'the right page\'s choice, opened before, is refused');
  const templateMessage = await right.textContent('.qd-dialog [role="alert"]');
  check(templateMessage.includes('conflict') && templateMessage.includes('contentTemplate') &&
    templateMessage.includes('Save again'), `the Template dialog tells the conflict: ${templateMessage}`);
  await shot(right, 'template-conflict');
  check(storedTemplate(options.source) === leftChoice, 'the left page\'s choice is kept');
  await right.click('.qd-dialog [data-qd="cancel"]');
  // The owner's own choice goes back through the dialog, from the page as it is now.
  await reloadedWith(left, {});
  await ready(left);
  check(await left.evaluate(() => window.site_builder_plugin.page_template) === leftChoice,
    'the left page is built from its choice');
  check(await chooseTemplate(left, started) === 200 && storedTemplate(options.source) === started,
    'choosing again from the page as stored works');
  await left.close();
  await right.close();
  await rebuiltAfterLastWrite();

  // --- A block moved from a held page ---------------------------------------
  home = await open('index.html');
  await setToolbar(home, 'designing', true);
  other = await open('index.html');
  await setToolbar(other, 'designing', true);
  for (const page of [home, other]) await page.waitForSelector('.qd-block-controls');
  const orderBefore = storedOrder(templateId);
  check(JSON.stringify(await shownOrder(home)) === JSON.stringify(orderBefore) && orderBefore.length >= 3,
    `the page shows the stored order (${orderBefore})`);
  // This page holds for an open edit: the caret is in a field with typing.
  await typeInto(home, lead, `Held for an edit ${stamp}`);
  const second = orderBefore[1];
  const otherMoved = responseOf(other, 'move-down-block');
  await other.click(`[data-block-id="${second}"] .qd-block-controls [data-qd="move-down"]`);
  check((await otherMoved).status() === 200, 'the other page moved the second block down');
  const orderAfter = storedOrder(templateId);
  check(orderAfter[2] === second, `the second block is third now (${orderAfter})`);
  await home.waitForSelector(WAITING, { state: 'visible', timeout: 30000 });
  // The held page still shows the order before; it moves its third block up.
  const third = orderBefore[2];
  const heldMove = responseOf(home, 'move-up-block');
  await home.click(`[data-block-id="${third}"] .qd-block-controls [data-qd="move-up"]`);
  const heldAnswer = await heldMove;
  check(heldAnswer.status() === 409, `the move from the older order is refused (${heldAnswer.status()})`);
  await home.waitForSelector(BLOCK_REFUSED, { state: 'visible' });
  await tasksRun(home);
  const moveMessage = await home.textContent(BLOCK_REFUSED);
  check(moveMessage.includes('nothing was moved') && moveMessage.includes('Close'),
    `the page says why nothing moved and what to do: ${moveMessage}`);
  check(await notReloaded(home), 'the message holds the page');
  await shot(home, 'move-refused');
  check(JSON.stringify(storedOrder(templateId)) === JSON.stringify(orderAfter), 'nothing was moved');
  // Closed, the page shows the stored order; a move from there is made as shown.
  await home.click(`${BLOCK_REFUSED} [data-qd="close-refusal"]`);
  await rebuiltAfterLastWrite();
  await settled(home);
  await home.waitForFunction(() => window.qdThisLoad !== true && document.readyState === 'complete');
  await ready(home);
  check(JSON.stringify(await shownOrder(home)) === JSON.stringify(orderAfter),
    'closed, the page loads again and shows the stored order');
  await home.waitForSelector(`[data-block-id="${second}"] .qd-block-controls [data-qd="move-up"]`);
  const madeMove = responseOf(home, 'move-up-block');
  await home.click(`[data-block-id="${second}"] .qd-block-controls [data-qd="move-up"]`);
  check((await madeMove).status() === 200 && JSON.stringify(storedOrder(templateId)) === JSON.stringify(orderBefore),
    'moved from the order the page shows, the block goes where the owner saw it go');
  await home.close();
  await other.close();
  await rebuiltAfterLastWrite();

  // --- "Add below" on a block another page deleted ---------------------------
  home = await open('index.html');
  other = await open('index.html');
  for (const page of [home, other]) await page.waitForSelector('.qd-block-controls');
  // A block the page shows, neither the first nor the banner.
  const doomed = await home.evaluate((banner) => Array.from(document.querySelectorAll('.qd-block[data-block-id]'))
    .map((block) => block.getAttribute('data-block-id')).filter((id, index) => index > 0 && id !== banner)[0], heroId);
  check(!!doomed, `the page shows a block to delete (${doomed})`);
  await home.click(`[data-block-id="${doomed}"] .qd-block-controls [data-qd="add-below"]`);
  const choice = '.qd-dialog [data-qd="choose"][data-block-name="_block_01_header_02_hero.html"]';
  await home.waitForSelector(choice);
  other.once('dialog', (dialog) => dialog.accept());
  const deleted = responseOf(other, 'delete-block');
  await other.click(`[data-block-id="${doomed}"] .qd-block-controls >> text=Delete`);
  check((await deleted).status() === 200, 'the other page deleted the block');
  await home.waitForSelector(WAITING, { state: 'visible', timeout: 30000 });
  const added = responseOf(home, 'insert-block-after');
  await home.click(choice);
  check((await added).status() === 404, 'adding below the deleted block is refused');
  await home.waitForSelector(BLOCK_REFUSED, { state: 'visible' });
  // The waiting reload had its turn once the refusal was answered.
  await tasksRun(home);
  const addMessage = await home.textContent(BLOCK_REFUSED);
  check(addMessage.includes('deleted elsewhere') && await notReloaded(home) && await home.isVisible(BLOCK_REFUSED),
    `the message stays, the page is kept: ${addMessage}`);
  await shot(home, 'add-below-deleted');
  check(!storedOrder(templateId).includes(doomed) &&
    query('SELECT COUNT(*) FROM page_template_blocks WHERE page_template_id = ? AND block_name = ?', templateId,
      '_block_01_header_02_hero.html')[0][0] === 1, 'no block was added');
  await home.click(`${BLOCK_REFUSED} [data-qd="close-refusal"]`);
  await reloadedWith(home, {});
  await ready(home);
  check(!(await shownOrder(home)).includes(doomed), 'closed, the page shows the blocks as stored');

  // --- "Replace" on a block another page replaced meanwhile ------------------
  await rebuiltAfterLastWrite();
  for (const page of [home, other]) {
    await settled(page);
    await page.waitForSelector('.qd-block-controls [data-qd="replace"]');
  }
  const replaced = (await shownOrder(home))[0];
  const storedName = () => query('SELECT block_name FROM page_template_blocks WHERE id = ?', replaced)[0]?.[0];
  const nameBefore = storedName();
  const banner = '_block_01_header_02_hero.html';
  check(nameBefore && nameBefore !== banner, `the first block is no banner (${nameBefore})`);
  const bannerChoice = `.qd-dialog [data-qd="choose"][data-block-name="${banner}"]`;
  for (const page of [home, other]) {
    await page.click(`[data-block-id="${replaced}"] .qd-block-controls [data-qd="replace"]`);
    await page.waitForSelector(bannerChoice);
  }
  const otherReplaced = responseOf(other, 'replace-block');
  await other.click(bannerChoice);
  check((await otherReplaced).status() === 200 && storedName() === banner, 'the other page replaced the first block');
  await home.waitForSelector(WAITING, { state: 'visible', timeout: 30000 });
  const homeReplaced = responseOf(home, 'replace-block');
  await home.click(bannerChoice);
  check((await homeReplaced).status() === 409, 'replacing the block the page showed, replaced elsewhere since, is refused');
  await home.waitForSelector(BLOCK_REFUSED, { state: 'visible' });
  await tasksRun(home);
  const replaceMessage = await home.textContent(BLOCK_REFUSED);
  check(replaceMessage.includes('nothing was stored') && await notReloaded(home),
    `the message stays, the page is kept: ${replaceMessage}`);
  await shot(home, 'replace-replaced-elsewhere');
  await home.click(`${BLOCK_REFUSED} [data-qd="close-refusal"]`);
  await reloadedWith(home, {});
  await setToolbar(home, 'designing', false);
  await setToolbar(home, 'editing', false);
  await home.evaluate(() => fetch('/__api__/get-toolbar-state').then((response) => response.text()));
});
