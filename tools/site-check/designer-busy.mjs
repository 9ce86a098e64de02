// Checks that the in-page designer stores what the site owner typed, or keeps
// the page, while the server is busy: run against a site served by
// `quillory --publisher-cli run` with QUILLORY_RUN_CALL_DELAY_MS set, so that
// every change waits on the server before it is stored (a save is under way
// for that long, every time):
//
//  - leaving the page while an earlier save of the same field is under way:
//    the browser asks first, and leaving anyway the last text typed is what
//    is stored;
//  - a page that loaded before the rebuild of the owner's last save, and
//    whose live-reload socket connected after it: it reloads once to the new
//    text, and editing again is not refused as a change made elsewhere;
//  - the Settings and the Style dialogs of two pages: the second save over
//    a value the first page changed is refused and told, not stored;
//  - text typed into a heading shown in capitals (text-transform from the
//    site's code setting) and with a typed no-break space: stored as typed;
//  - a save refused for a stale run token (as after a restart of the server),
//    for a document renamed on disk or for a block another page deleted: the
//    page says what to do and keeps the text, leaving it asks first, nothing
//    is stored;
//  - the conflict message cuts the stored text between characters, never
//    inside an emoji.
//
// Screenshots of the messages go to the output folder (busy-*.png).
//
//   node designer-busy.mjs --base http://127.0.0.1:PORT --project PROJECT_FOLDER
//                          --out FOLDER [--chromium /usr/bin/chromium]
//
// Exits with 0 when every check passed, 1 otherwise.

import fs from 'node:fs';
import path from 'node:path';
import { runChecks, startEditingCheck } from './designer-session.mjs';

const { options, query, check, base, session, errors, steps } = await startEditingCheck('designer-busy', 'busy', {
  document: 'seasons/autumn.html',
  source: 'Seasons/Autumn.md',
});
const { shot } = session;
const { open, ready, notReloaded, textOf, typeInto, finish, reloadedWith, storedBlockText, until,
  rebuiltAfterLastWrite } = steps;
const CONFLICT = '.qd-toolbar [data-qd="conflict"]';

// The build version a page carries.
const versionOf = (page) => page.evaluate(() => Number(window.live_reload_plugin.project_last_modified));

// Leaves the page and answers the browser's question before leaving:
// 'dismiss' stays. Returns whether it asked.
async function leaveAsked(page, address) {
  let asked = false;
  const answer = (dialog) => {
    asked = asked || dialog.type() === 'beforeunload';
    dialog.dismiss();
  };
  page.on('dialog', answer);
  await page.evaluate((target) => { location.href = target; }, address);
  const deadline = Date.now() + 5000;
  while (!asked && Date.now() < deadline) await new Promise((resolve) => setTimeout(resolve, 50));
  page.off('dialog', answer);
  return asked;
}

const documentFile = path.join(options.project, options.source);
const renamedFile = `${documentFile}.renamed.md`;
await runChecks('designer-busy', { session, errors, check }, async () => {
  const stamp = Date.now();
  let home = await open('index.html');
  const heroId = await home.getAttribute('[data-block-id].hero', 'data-block-id');
  const title = `[data-block-id="${heroId}"] [data-name="heroTitle"]`;
  const lead = `[data-block-id="${heroId}"] [data-name="heroText"]`;

  // --- Leaving while an earlier save of the same field is under way ---------
  const saved = `Saved first ${stamp}`;
  const typedLast = `${saved} more`;
  await typeInto(home, title, saved);
  const firstSave = home.waitForRequest((request) => request.url().includes('/__api__/set-data'));
  let firstAnswered = false;
  const answered = (response) => { if (response.url().includes('/__api__/set-data')) firstAnswered = true; };
  home.on('response', answered);
  await home.keyboard.press('Enter');
  await firstSave;
  await home.click(title);
  await home.keyboard.press('End');
  await home.keyboard.type(' more');
  home.off('response', answered);
  check(!firstAnswered, 'the first save is still under way as the page is left');
  // The browser asks first; the owner leaves anyway.
  let asked = false;
  home.once('dialog', (dialog) => {
    asked = dialog.type() === 'beforeunload';
    dialog.accept();
  });
  await home.evaluate((address) => { location.href = address; }, `${base}/${options.document}`);
  await home.waitForURL(`${base}/${options.document}`, { waitUntil: 'load' });
  check(asked, 'leaving while the save is under way asks first');
  check(await until(() => storedBlockText(heroId, 'heroTitle') === typedLast),
    `the last text typed is stored (${storedBlockText(heroId, 'heroTitle')})`);

  await home.close();
  await rebuiltAfterLastWrite();

  // --- A page loaded before the rebuild of the owner's save -----------------
  // Its socket connects once the rebuild's message has gone out.
  home = await open('index.html');
  const leadTyped = `Lead typed, then the page reloaded ${stamp}`;
  await typeInto(home, lead, leadTyped);
  const before = await rebuiltAfterLastWrite();
  let release;
  const rebuilt = new Promise((resolve) => { release = resolve; });
  await home.route('**/__api__/ws', async (route) => {
    await rebuilt;
    await route.continue();
  });
  await home.reload({ waitUntil: 'load' });
  await home.waitForSelector('[contenteditable]');
  const served = await versionOf(home);
  check(served === before && (await textOf(home, lead)) !== leadTyped,
    'the page was served before its rebuild, with the old text');
  await home.evaluate(() => { window.qdThisLoad = true; });
  check(await until(() => storedBlockText(heroId, 'heroText') === leadTyped), 'the leaving save is stored');
  await rebuiltAfterLastWrite();
  release();
  await reloadedWith(home, { [lead]: leadTyped });
  await home.unroute('**/__api__/ws');
  await ready(home);
  check((await versionOf(home)) !== served, 'connected after the rebuild, the page reloaded once to the new text');
  await typeInto(home, lead, `${leadTyped}, edited again`);
  check(await finish(home) === 200, 'editing the text again is stored, not refused as changed elsewhere');
  await reloadedWith(home, { [lead]: `${leadTyped}, edited again` });
  await shot(home, 'reloaded-after-rebuild');

  // --- The Settings and the Style dialogs of two pages ------------------------
  // The site's own code shows the banner heading in capitals.
  const capitals = `<style>[data-name="heroTitle"] { text-transform: uppercase; }</style><!-- ${stamp} -->`;
  const other = await open('index.html');
  await ready(home);
  await other.click('.qd-toolbar [data-qd="settings"]');
  await other.waitForSelector('.qd-dialog textarea[name="codeBeforeBodyEnd"]');
  await home.click('.qd-toolbar [data-qd="settings"]');
  await home.waitForSelector('.qd-dialog textarea[name="codeBeforeBodyEnd"]');
  await home.fill('.qd-dialog textarea[name="codeBeforeBodyEnd"]', capitals);
  const settingsSaved = home.waitForResponse((response) => response.url().includes('/__api__/set-site-settings'));
  await home.click('.qd-dialog [data-qd="save"]');
  check((await settingsSaved).status() === 200, 'the first page saved its code setting');
  const storedCode = () => {
    const rows = query("SELECT data_json FROM project_metadata WHERE data_name = 'codeBeforeBodyEnd'");
    return rows.length ? JSON.parse(rows[0][0]).dataValue : undefined;
  };
  check(storedCode() === capitals, 'the database holds the first page\'s code');
  await other.fill('.qd-dialog input[name="defaultAuthorAvatar"]', 'images/default-avatar.jpg');
  const otherSettings = other.waitForResponse((response) => response.url().includes('/__api__/set-site-settings'));
  await other.click('.qd-dialog [data-qd="save"]');
  check((await otherSettings).status() === 409, 'the second page\'s settings, opened before, are refused');
  const settingsMessage = await other.textContent('.qd-dialog [role="alert"]');
  check(settingsMessage.includes('conflict') && settingsMessage.includes('codeBeforeBodyEnd') &&
    settingsMessage.includes('Save again'), `the Settings dialog tells the conflict: ${settingsMessage}`);
  await shot(other, 'settings-conflict');
  check(storedCode() === capitals, 'the first page\'s code is kept');
  await other.click('.qd-dialog [data-qd="cancel"]');

  // The Style dialog of the banner, opened on both pages; the second save is
  // refused as well.
  for (const page of [home, other]) {
    await reloadedWith(page, {});
    await ready(page);
  }
  for (const page of [other, home]) {
    await page.click('.qd-toolbar [data-qd="styling"]');
    await page.click('[data-block-id].hero', { position: { x: 8, y: 8 } });
    await page.waitForSelector('.qd-dialog input[name="textColor"]');
    await page.waitForFunction(() => !document.querySelector('.qd-dialog[data-qd-loading]'));
  }
  const styleRows = () => JSON.stringify(query('SELECT style_field, field_value FROM page_template_style ' +
    "WHERE block_id = ? AND css_selector = '' ORDER BY style_field", heroId));
  const colour = `#${(stamp % 0xffffff).toString(16).padStart(6, '0')}`;
  await home.fill('.qd-dialog input[name="textColor"]', colour);
  const styleSaved = home.waitForResponse((response) => response.url().includes('/__api__/set-element-style'));
  await home.click('.qd-dialog [data-qd="save"]');
  check((await styleSaved).status() === 200, 'the first page saved the banner\'s text colour');
  const firstStyle = styleRows();
  check(firstStyle.includes(colour), 'the database holds the first page\'s colour');
  await other.fill('.qd-dialog input[name="borderColor"]', '#223344');
  const otherStyle = other.waitForResponse((response) => response.url().includes('/__api__/set-element-style'));
  await other.click('.qd-dialog [data-qd="save"]');
  check((await otherStyle).status() === 409, 'the second page\'s style, opened before, is refused');
  const styleMessage = await other.textContent('.qd-dialog [role="alert"]');
  check(styleMessage.includes('conflict') && styleMessage.includes('textColor'),
    `the Style dialog tells the conflict: ${styleMessage}`);
  await shot(other, 'style-conflict');
  check(styleRows() === firstStyle, 'the first page\'s style is kept');
  await other.click('.qd-dialog [data-qd="cancel"]');
  await reloadedWith(home, {});
  await ready(home);
  await home.click('.qd-toolbar [data-qd="styling"]');
  await other.close();

  // --- Typed text in a heading shown in capitals -----------------------------
  await ready(home);
  check((await home.evaluate((selector) => document.querySelector(selector).innerText, title)) === typedLast.toUpperCase(),
    'the heading is shown in capitals');
  await home.click(title);
  await home.keyboard.press('End');
  await home.keyboard.type(' with 10\u00a0km');
  check(await finish(home) === 200, 'the heading was saved');
  const typedTitle = `${typedLast} with 10\u00a0km`;
  check(storedBlockText(heroId, 'heroTitle') === typedTitle,
    `the heading is stored as typed: not in capitals, with its no-break space (${JSON.stringify(storedBlockText(heroId, 'heroTitle'))})`);
  await reloadedWith(home, {});
  await ready(home);

  // --- A save refused for a stale run token -------------------------------------
  // As after a restart of the server: the page holds the token of the run
  // before.
  const leadBefore = storedBlockText(heroId, 'heroText');
  await home.evaluate(() => { window.site_builder_plugin.api_token = 'token-of-an-earlier-run'; });
  await typeInto(home, lead, `Typed for a server started again ${stamp}`);
  check(await finish(home) === 403, 'the save with the earlier run\'s token is refused');
  await home.waitForSelector(CONFLICT, { state: 'visible' });
  const staleMessage = await home.textContent('.qd-toolbar');
  check(staleMessage.includes('started again') && staleMessage.includes('reload the page') &&
    !staleMessage.includes('missing run token'), `the page says what happened and what to do: ${staleMessage}`);
  await shot(home, 'refused-stale-token');
  check(await leaveAsked(home, `${base}/${options.document}`), 'leaving the page with the refused text asks first');
  check(await notReloaded(home) && (await textOf(home, lead)) === `Typed for a server started again ${stamp}`,
    'staying keeps the typed text');
  check(storedBlockText(heroId, 'heroText') === leadBefore, 'nothing was stored');
  await home.click('.qd-toolbar [data-qd="drop-mine"]');
  check((await textOf(home, lead)) === leadBefore && await home.isHidden(CONFLICT),
    '"Drop my text" gives the field its text back');
  await home.close();

  // --- A save refused because the document was renamed on disk ---------------
  const doc = await open(options.document);
  const author = '[data-name="authorName"][data-scope="fileMetadata"]';
  const authorBefore = query('SELECT author_name FROM file_metadata WHERE full_path = ?', options.source)[0]?.[0];
  await typeInto(doc, author, `Author typed as the document was renamed ${stamp}`);
  fs.renameSync(documentFile, renamedFile);
  check(await finish(doc) === 404, 'the save for the renamed document is refused');
  await doc.waitForSelector(CONFLICT, { state: 'visible' });
  const goneMessage = await doc.textContent(CONFLICT);
  check(goneMessage.includes('renamed') && goneMessage.includes('Copy your text'),
    `the page says what happened and what to do: ${goneMessage}`);
  await shot(doc, 'refused-document-renamed');
  check(await leaveAsked(doc, `${base}/index.html`), 'leaving the page with the refused text asks first');
  check(await notReloaded(doc) && (await textOf(doc, author)) === `Author typed as the document was renamed ${stamp}`,
    'staying keeps the typed text, though the document is gone');
  check(query('SELECT author_name FROM file_metadata WHERE full_path = ?', options.source)[0]?.[0] === authorBefore,
    'nothing was stored');
  fs.renameSync(renamedFile, documentFile);
  await doc.click('.qd-toolbar [data-qd="drop-mine"]');
  await doc.close();

  // --- The conflict message cuts between characters ---------------------------
  const left = await open('index.html');
  const right = await open('index.html');
  const family = '\u{1F468}\u200D\u{1F469}\u200D\u{1F467}';
  const stored = `${'a'.repeat(79)}${family} and more ${stamp}`;
  await typeInto(left, lead, stored);
  await typeInto(right, lead, `Right page ${stamp}`);
  check(await finish(left) === 200, 'the left page stored a text with an emoji at the cut');
  check(await finish(right) === 409, 'the right page\'s save is refused');
  await right.waitForSelector(CONFLICT, { state: 'visible' });
  const conflictText = await right.textContent(CONFLICT);
  const shown = /Stored now: "([^"]*)"/.exec(conflictText)?.[1] ?? '';
  check(shown === `${'a'.repeat(79)}${family}\u2026`, `the stored text is cut after the whole emoji: ${JSON.stringify(shown)}`);
  await shot(right, 'conflict-emoji');
  await right.click('.qd-toolbar [data-qd="take-stored"]');

  // --- A save refused because another page deleted the block -----------------
  // (last: the home page loses its banner)
  await reloadedWith(left, {});
  await ready(left);
  const deletedTyped = `Typed into a block deleted elsewhere ${stamp}`;
  await typeInto(left, title, deletedTyped);
  await reloadedWith(right, {});
  await right.click('.qd-toolbar [data-qd="designing"]');
  right.once('dialog', (dialog) => dialog.accept());
  const deleted = right.waitForResponse((response) => response.url().includes('/__api__/delete-block'));
  await right.click(`[data-block-id="${heroId}"] .qd-block-controls >> text=Delete`);
  check((await deleted).status() === 200, 'the other page deleted the banner block');
  check(await finish(left) === 404, 'the save into the deleted block is refused');
  await left.waitForSelector(CONFLICT, { state: 'visible' });
  const deletedMessage = await left.textContent(CONFLICT);
  check(deletedMessage.includes('deleted') && deletedMessage.includes('Copy your text'),
    `the page says what happened and what to do: ${deletedMessage}`);
  await shot(left, 'refused-block-deleted');
  check(await leaveAsked(left, `${base}/${options.document}`), 'leaving the page with the refused text asks first');
  check(await notReloaded(left) && (await textOf(left, title)) === deletedTyped, 'staying keeps the typed text');
  check(!query('SELECT data_json FROM page_template_data').some(([json]) => json.includes(deletedTyped)),
    'nothing was stored');
  await left.click('.qd-toolbar [data-qd="drop-mine"]');
  await reloadedWith(left, {});
  await left.click('.qd-toolbar [data-qd="editing"]');
  await left.evaluate(() => fetch('/__api__/get-toolbar-state').then((response) => response.text()));
}, () => { if (fs.existsSync(renamedFile) && !fs.existsSync(documentFile)) fs.renameSync(renamedFile, documentFile); });
