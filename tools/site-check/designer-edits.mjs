// Checks that the in-page designer never drops what the site owner types, in
// headless Chromium against a site served by `quillory --publisher-cli run`:
//
//  - typing in a second field right after the first one saved: the rebuild
//    of the first save waits, the page says so, and both texts are stored;
//  - a document changed on disk while a field of its page is being edited:
//    the typing is kept and saved, and the page then shows the change;
//  - two pages editing different fields: both texts are stored;
//  - two pages editing the same field: the second save is refused with a
//    message naming the conflict, the first page's text is what is stored,
//    and the owner can take the stored text or keep theirs;
//  - leaving the page with a text not yet saved saves it; a text too long to
//    go with the leaving page keeps the page: the browser asks first.
//
// Screenshots of the steps go to the output folder (edits-*.png).
//
//   node designer-edits.mjs --base http://127.0.0.1:PORT --project PROJECT_FOLDER
//                           --out FOLDER [--page index.html]
//                           [--document seasons/autumn.html --source Seasons/Autumn.md]
//                           [--chromium /usr/bin/chromium]
//
// Exits with 0 when every check passed, 1 otherwise.

import fs from 'node:fs';
import path from 'node:path';
import { runChecks, startEditingCheck } from './designer-session.mjs';

const { options, query, check, base, session, errors, steps } = await startEditingCheck('designer-edits', 'edits', {
  page: 'index.html',
  // A page built from the Blog template, whose title block shows the author.
  document: 'seasons/autumn.html',
  source: 'Seasons/Autumn.md',
});
const { shot } = session;
const { open, ready, notReloaded, textOf, typeInto, finish, reloadedWith, storedBlockText, until, settled } = steps;
const WAITING = '.qd-toolbar [data-qd="waiting"]';

const documentFile = path.join(options.project, options.source);
const documentBefore = fs.readFileSync(documentFile);
await runChecks('designer-edits', { session, errors, check }, async () => {
  const stamp = Date.now();
  const first = await open(options.page);
  const heroId = await first.getAttribute('[data-block-id].hero', 'data-block-id');
  const title = `[data-block-id="${heroId}"] [data-name="heroTitle"]`;
  const lead = `[data-block-id="${heroId}"] [data-name="heroText"]`;

  // --- A second field typed in right after the first one saved ------------
  const firstTitle = `First field ${stamp}`;
  await typeInto(first, title, firstTitle);
  const titleSaved = first.waitForResponse((response) => response.url().includes('/__api__/set-data'));
  await first.click(lead);
  check((await titleSaved).status() === 200, 'leaving the first field saved it');
  await first.keyboard.press('Control+A');
  await first.keyboard.type('Second field, typed while the page was rebuilt');
  await first.waitForSelector(WAITING, { state: 'visible', timeout: 20000 });
  await shot(first, 'second-field-waiting');
  check(await notReloaded(first), 'the page waits with its reload while the second field is being typed in');
  check((await first.textContent(WAITING)).includes('newer version'), 'the page says that a newer version is waiting');
  await first.keyboard.type(` ${stamp}`);
  const secondLead = `Second field, typed while the page was rebuilt ${stamp}`;
  check(await textOf(first, lead) === secondLead, 'the second field holds everything typed');
  check(await finish(first) === 200, 'the second field was saved');
  await reloadedWith(first, { [title]: firstTitle, [lead]: secondLead });
  await shot(first, 'second-field-saved');
  check(storedBlockText(heroId, 'heroTitle') === firstTitle && storedBlockText(heroId, 'heroText') === secondLead,
    'both texts are stored');

  // --- A document changed on disk while its page is edited -----------------
  const doc = await open(options.document);
  const author = '[data-name="authorName"][data-scope="fileMetadata"]';
  const marker = `Changed on disk during an edit ${stamp}`;
  await typeInto(doc, author, 'Author typed');
  fs.writeFileSync(documentFile, Buffer.concat([documentBefore, Buffer.from(`\n\n${marker}\n`)]));
  await doc.waitForSelector(WAITING, { state: 'visible', timeout: 20000 });
  check(await notReloaded(doc), 'a document changed on disk does not reload its page during an edit');
  await doc.keyboard.type(` while the document changed ${stamp}`);
  const typedAuthor = `Author typed while the document changed ${stamp}`;
  check(await textOf(doc, author) === typedAuthor, 'the typing is kept');
  await shot(doc, 'document-changed-waiting');
  check(await finish(doc) === 200, 'the author was saved');
  await reloadedWith(doc, { [author]: typedAuthor });
  await doc.waitForFunction((text) => document.body.innerText.includes(text), marker, { timeout: 20000 });
  await shot(doc, 'document-changed-saved');
  check(query('SELECT author_name FROM file_metadata WHERE full_path = ?', options.source)[0]?.[0] === typedAuthor,
    'the author typed during the change is stored');
  await doc.close();

  // --- Two pages editing different fields ------------------------------------
  const left = first;
  const right = await open(options.page);
  await ready(left);
  const leftTitle = `Title from the left page ${stamp}`;
  const rightLead = `Lead from the right page ${stamp}`;
  await typeInto(left, title, leftTitle);
  await typeInto(right, lead, rightLead);
  check(await finish(left) === 200, 'the left page saved its title');
  await right.waitForSelector(WAITING, { state: 'visible', timeout: 20000 });
  check(await notReloaded(right), 'the save of the left page does not reload the right page during its edit');
  check(await textOf(right, lead) === rightLead, 'the right page keeps its typing');
  check(await finish(right) === 200, 'the right page saved its lead');
  await reloadedWith(right, { [title]: leftTitle, [lead]: rightLead });
  await reloadedWith(left, { [title]: leftTitle });
  check(storedBlockText(heroId, 'heroTitle') === leftTitle && storedBlockText(heroId, 'heroText') === rightLead,
    'both pages\' texts are stored');

  // --- Two pages editing the same field ----------------------------------------
  // The second save is refused; the owner takes the stored text, or keeps theirs.
  for (const choice of ['take-stored', 'keep-mine']) {
    await left.reload({ waitUntil: 'load' });
    await right.reload({ waitUntil: 'load' });
    for (const page of [left, right]) await ready(page);
    const leftText = `Same field, left page (${choice}) ${stamp}`;
    const rightText = `Same field, right page (${choice}) ${stamp}`;
    await typeInto(left, title, leftText);
    await typeInto(right, title, rightText);
    check(await finish(left) === 200, `the left page saved the title first (${choice})`);
    await right.waitForSelector(WAITING, { state: 'visible', timeout: 20000 });
    check(await finish(right) === 409, `the right page's save over the changed title is refused (${choice})`);
    await right.waitForSelector('.qd-toolbar [data-qd="conflict"]', { state: 'visible' });
    const message = await right.textContent('.qd-toolbar .qd-status--error');
    check(message.includes('conflict') && message.includes('"heroTitle"') && !message.includes('Saved.'),
      `the right page names the conflict: ${message}`);
    check((await right.textContent('.qd-toolbar [data-qd="conflict"]')).includes(leftText),
      'the right page shows the stored text');
    check(await notReloaded(right) && await textOf(right, title) === rightText, 'the right page keeps its own text');
    check(storedBlockText(heroId, 'heroTitle') === leftText, 'the left page\'s text is what is stored');
    await reloadedWith(left, { [title]: leftText });
    await shot(right, `conflict-${choice}`);
    if (choice === 'take-stored') {
      await right.click(`.qd-toolbar [data-qd="${choice}"]`);
      await reloadedWith(right, { [title]: leftText });
      check(storedBlockText(heroId, 'heroTitle') === leftText, 'taking the stored text stores nothing');
    } else {
      const saved = right.waitForResponse((response) => response.url().includes('/__api__/set-data'));
      await right.click(`.qd-toolbar [data-qd="${choice}"]`);
      check((await saved).status() === 200, 'keeping the own text saves it over the stored one');
      await reloadedWith(right, { [title]: rightText });
      check(storedBlockText(heroId, 'heroTitle') === rightText, 'the kept text is stored');
    }
    await shot(right, `conflict-${choice}-done`);
  }
  await right.close();

  // --- Leaving the page before the field is left ---------------------------------
  const leaving = `Typed, then the page was left ${stamp}`;
  await left.reload({ waitUntil: 'load' });
  await ready(left);
  await typeInto(left, lead, leaving);
  await left.goto(`${base}/${options.document}`, { waitUntil: 'load', timeout: 15000 });
  check(await until(() => storedBlockText(heroId, 'heroText') === leaving), 'leaving the page saved the typed text');
  // The page left to reloads once it hears of the rebuild of that save.
  await settled(left);

  // A text too long for a request that outlives the page: the page stays.
  const long = `${'東'.repeat(100000)} ${stamp}`;
  await left.goto(`${base}/${options.page}`, { waitUntil: 'load', timeout: 15000 });
  await ready(left);
  await typeInto(left, lead, 'long');
  await left.evaluate(([selector, text]) => { document.querySelector(selector).textContent = text; }, [lead, long]);
  const asked = new Promise((resolve) => left.once('dialog', (dialog) => {
    resolve(dialog.type());
    dialog.dismiss();
  }));
  await left.evaluate((address) => { location.href = address; }, `${base}/${options.document}`);
  check(await asked === 'beforeunload', 'leaving with a text too long to go along asks first');
  check(await notReloaded(left) && await textOf(left, lead) === long, 'staying keeps the long text');
  check(await finish(left) === 200, 'the long text was saved with its start value');
  await reloadedWith(left, { [lead]: long });
  check(storedBlockText(heroId, 'heroText') === long, 'the long text is stored whole');

  // Leave the toolbar off for whoever opens the site next.
  await left.waitForSelector('.qd-toolbar [data-qd="editing"][aria-pressed="true"]');
  await left.click('.qd-toolbar [data-qd="editing"]');
  await left.evaluate(() => fetch('/__api__/get-toolbar-state').then((response) => response.text()));
}, () => fs.writeFileSync(documentFile, documentBefore));
