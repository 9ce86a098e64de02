// Checks an exported Quillory website in headless Chromium.
//
//   node check-site.mjs --base http://127.0.0.1:PORT/ --site EXPORT_FOLDER
//                       --out SCREENSHOT_FOLDER [--chromium /usr/bin/chromium]
//                       [--page PAGE]
//
// The export folder must already be served at --base (scripts/check-site.sh
// does that). The walk-through opens the home page, follows its link to the
// table of contents, opens a document from there and follows a link inside
// it, runs a search from the search page and from the header, and saves
// screenshots. Then every HTML file of the export is loaded and each internal
// href/src/srcset/action must name a file of the export (and each #fragment an
// element of its page). Every page address in sitemap.xml must name a page of
// the export too; the address the site is published at, found from them,
// counts as internal in links (canonical addresses and the like). Every page
// is also checked for highlighted code shown in one colour (light and dark
// scheme) or, on dark pages, in a light box or in colours too faint on their
// box, for character references shown as text, and, on a
// 390 px wide screen, for content wider than the screen. One page (--page, or
// the first document) is photographed light and dark, desktop and phone.
// Requests that leave 127.0.0.1 are blocked. Any problem is printed and makes
// the exit status 1.

import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const STEP_TIMEOUT_MS = 15000;
const DESKTOP = { width: 1280, height: 800 };
const PHONE = { width: 390, height: 844 };

// --- Arguments and set-up -------------------------------------------------

function parseArgs(argv) {
  const options = { chromium: '/usr/bin/chromium' };
  for (let i = 0; i < argv.length; i += 2) {
    const key = argv[i];
    const value = argv[i + 1];
    if (!key.startsWith('--') || value === undefined) usage(`bad argument: ${key}`);
    options[key.slice(2)] = value;
  }
  for (const required of ['base', 'site', 'out']) {
    if (!options[required]) usage(`missing --${required}`);
  }
  return options;
}

function usage(message) {
  console.error(`check-site: ${message}`);
  console.error('usage: node check-site.mjs --base URL --site EXPORT_FOLDER --out FOLDER [--chromium PATH] [--page PAGE]');
  process.exit(2);
}

function loadPlaywright() {
  // The package lives in the build folder, not beside this file.
  const modules = process.env.SITE_CHECK_MODULES;
  const anchor = modules ? path.join(path.resolve(modules), '..', 'resolve-from-here.cjs') : import.meta.url;
  try {
    return createRequire(anchor)('playwright-core');
  } catch (error) {
    console.error(`check-site: playwright-core not found (${error.message}); run scripts/check-site.sh`);
    process.exit(2);
  }
}

const options = parseArgs(process.argv.slice(2));
const BASE = new URL(options.base.endsWith('/') ? options.base : `${options.base}/`);
const SITE = path.resolve(options.site);
const OUT = path.resolve(options.out);
fs.mkdirSync(OUT, { recursive: true });

const problems = [];
const notes = [];

function problem(message) {
  problems.push(message);
  console.log(`  FAIL ${message}`);
}

function step(title) {
  console.log(`- ${title}`);
}

function pageUrl(relative) {
  return new URL(relative.split(path.sep).map(encodeURIComponent).join('/'), BASE).href;
}

function relativeOf(url) {
  const u = new URL(url);
  return decodeURIComponent(u.pathname).replace(/^\//, '') + u.search + u.hash;
}

// The address the site is published at (https://host/ or https://host/path/),
// found from sitemap.xml; empty when the export has no base address.
let siteAddress = '';

// The path below the export folder that an address names, when it is an
// address of this site: served here, or under the published address.
function localPathOf(url) {
  let u;
  try {
    u = new URL(url);
  } catch {
    return null;
  }
  const bare = `${u.origin}${u.pathname}`;
  let rest = null;
  if (u.origin === BASE.origin) rest = u.pathname.replace(/^\//, '');
  else if (siteAddress && bare.startsWith(siteAddress)) rest = bare.slice(siteAddress.length);
  if (rest === null) return null;
  try {
    return decodeURIComponent(rest);
  } catch {
    return rest;
  }
}

// The file an address of this site names, or null when it leaves the export.
function fileOf(url) {
  const rest = localPathOf(url);
  if (rest === null) return null;
  const file = path.resolve(SITE, `./${rest}`);
  if (file !== SITE && !file.startsWith(SITE + path.sep)) return null;
  return file;
}

function decodeXml(text) {
  return text.replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&quot;/g, '"').replace(/&apos;/g, "'").replace(/&amp;/g, '&');
}

// Every page address in sitemap.xml must name a page of the export. The part
// in front of the page paths is the address the site is published at.
function checkSitemap() {
  step('sitemap');
  const file = path.join(SITE, 'sitemap.xml');
  if (!fs.existsSync(file)) {
    problem('sitemap.xml is missing');
    return;
  }
  const xml = fs.readFileSync(file, 'utf8');
  if (xml.charCodeAt(0) === 0xfeff) problem('sitemap.xml starts with a byte-order mark');
  const locations = [...xml.matchAll(/<loc>\s*([^<]*?)\s*<\/loc>/g)].map((match) => decodeXml(match[1]));
  if (locations.length === 0) {
    console.log('  no page addresses (the export has no base address)');
    return;
  }
  // For each address, the prefixes that leave the path of an existing file.
  const votes = new Map();
  for (const location of locations) {
    let u;
    try {
      u = new URL(location);
    } catch {
      problem(`sitemap.xml: "${location}" is not an absolute address`);
      continue;
    }
    const segments = u.pathname.split('/');
    for (let i = 1; i < segments.length; i++) {
      const rest = segments.slice(i).join('/');
      if (rest && existingFile(path.join(SITE, decodeURIComponent(rest)))) {
        const prefix = `${u.origin}${segments.slice(0, i).join('/')}/`;
        votes.set(prefix, (votes.get(prefix) || 0) + 1);
        break;
      }
    }
  }
  siteAddress = [...votes.entries()].sort((a, b) => b[1] - a[1])[0]?.[0] || '';
  if (!siteAddress) {
    problem('sitemap.xml: no page address names a page of the export');
    return;
  }
  console.log(`  ${locations.length} page addresses under ${siteAddress}`);
  for (const location of locations) {
    const target = fileOf(location);
    if (!target || !existingFile(target)) problem(`sitemap.xml: ${location} is not a page of the export`);
  }
}

function existingFile(file) {
  try {
    const stat = fs.statSync(file);
    if (stat.isFile()) return file;
    if (stat.isDirectory()) {
      const index = path.join(file, 'index.html');
      return fs.existsSync(index) ? index : null;
    }
  } catch {
    // missing
  }
  return null;
}

function htmlFiles(folder) {
  const found = [];
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) found.push(...htmlFiles(full));
    else if (entry.isFile() && /\.html?$/i.test(entry.name)) found.push(full);
  }
  return found.sort();
}

function readJson(file) {
  const text = fs.readFileSync(file, 'utf8').replace(/^\uFEFF/, '');
  return JSON.parse(text);
}

// The list files that the pages fetch: every page and picture they name must
// be in the export. Page paths are from the site root; pictures are from the
// root in the site-wide lists and from the folder page (which lies beside its
// folder) in the lists of a folder, as the list script reads them.
function checkListFiles() {
  step('document lists and search index');
  let entriesChecked = 0;
  const isAddress = (value) => /^[a-z][a-z0-9+.-]*:/i.test(value) || value.startsWith('//');
  const mustExist = (where, key, base, value) => {
    if (!value || isAddress(value)) return;
    const file = value.startsWith('/') ? path.join(SITE, value) : path.resolve(base, value);
    if (!existingFile(file)) problem(`${where}: ${key} "${value}" is not in the export`);
  };
  for (const file of jsonFiles(SITE)) {
    const rel = path.relative(SITE, file);
    const name = path.basename(file);
    const siteList = /^document-list-\d+\.json$/.test(name) && path.dirname(file) === SITE;
    const folderList = /^descendant-list-\d+\.json$/.test(name);
    const searchIndex = rel === 'lunr-documents.json';
    if (!siteList && !folderList && !searchIndex) continue;
    let entries;
    try {
      entries = readJson(file);
    } catch (error) {
      problem(`${rel}: not valid JSON (${error.message})`);
      continue;
    }
    if (!Array.isArray(entries)) {
      problem(`${rel}: not a list`);
      continue;
    }
    const imageBase = folderList ? path.dirname(path.dirname(file)) : SITE;
    entries.forEach((entry, i) => {
      entriesChecked += 1;
      const where = `${rel} entry ${i + 1}`;
      const pageKey = searchIndex ? 'path' : 'outputPathRelativeToRoot';
      if (!entry || !entry[pageKey]) {
        problem(`${where}: no ${pageKey}`);
        return;
      }
      mustExist(where, pageKey, SITE, entry[pageKey]);
      if (!searchIndex) {
        mustExist(where, 'thumbnailUrl', imageBase, entry.thumbnailUrl);
        mustExist(where, 'authorAvatar', imageBase, entry.authorAvatar);
      }
    });
  }
  console.log(`  ${entriesChecked} entries checked`);
}

function jsonFiles(folder) {
  const found = [];
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) found.push(...jsonFiles(full));
    else if (entry.isFile() && entry.name.endsWith('.json')) found.push(full);
  }
  return found.sort();
}

// --- What every page load is watched for -----------------------------------

function isSameSite(url) {
  try {
    return new URL(url).origin === BASE.origin;
  } catch {
    return false;
  }
}

function watch(page) {
  const where = () => (isSameSite(page.url()) ? relativeOf(page.url()) || 'index' : `page opening (${page.url()})`);
  page.on('console', (message) => {
    if (message.type() === 'error') problem(`${where()}: console error: ${message.text()}`);
  });
  page.on('pageerror', (error) => problem(`${where()}: script error: ${error.message}`));
  page.on('response', (response) => {
    if (response.status() >= 400 && isSameSite(response.url())) {
      problem(`${where()}: ${response.request().resourceType()} ${relativeOf(response.url())} answered HTTP ${response.status()}`);
    }
  });
  page.on('requestfailed', (request) => {
    if (!isSameSite(request.url())) return; // blocked on purpose, noted by the route
    problem(`${where()}: request for ${relativeOf(request.url())} failed: ${request.failure()?.errorText}`);
  });
}

async function open(page, url) {
  const response = await page.goto(url, { waitUntil: 'networkidle' });
  if (!response) {
    problem(`${relativeOf(url)}: no response`);
  } else if (!response.ok()) {
    problem(`${relativeOf(url)}: HTTP ${response.status()}`);
  }
  return response;
}

async function expectPageShape(page, label) {
  const shape = await page.evaluate(() => {
    const main = document.querySelector('main') || document.body;
    const heading = document.querySelector('h1');
    const sheets = [...document.styleSheets].filter((sheet) => sheet.href);
    let ruleCount = 0;
    for (const sheet of sheets) {
      try {
        ruleCount += sheet.cssRules.length;
      } catch {
        // not readable: counted as empty
      }
    }
    return {
      title: document.title.trim(),
      heading: heading ? heading.textContent.trim() : '',
      mainText: (main.innerText || '').trim().length,
      styleRules: ruleCount,
    };
  });
  if (!shape.title) problem(`${label}: the page has no title`);
  if (!shape.heading) problem(`${label}: the page has no visible h1 heading`);
  if (shape.mainText === 0) problem(`${label}: the main part of the page is empty`);
  if (shape.styleRules === 0) problem(`${label}: the site style sheet did not load or is empty`);
  return shape;
}

// Lazy images are made eager so that every picture is fetched and decoded.
async function brokenImages(page) {
  return page.evaluate(async () => {
    const broken = [];
    for (const img of document.images) {
      if (img.loading === 'lazy') img.loading = 'eager';
      try {
        await img.decode();
      } catch {
        broken.push(img.getAttribute('src') || img.currentSrc || '(no src)');
      }
    }
    return broken;
  });
}

async function overflowsSideways(page) {
  return page.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const wide = [];
    if (document.documentElement.scrollWidth > width + 1) {
      for (const el of document.body.querySelectorAll('*')) {
        const box = el.getBoundingClientRect();
        if (box.right > width + 1 && box.width > 0 && getComputedStyle(el).position !== 'fixed') {
          wide.push(`${el.tagName.toLowerCase()}${el.className && typeof el.className === 'string' ? '.' + el.className.trim().split(/\s+/).join('.') : ''}`);
        }
        if (wide.length >= 3) break;
      }
      return { width: document.documentElement.scrollWidth, viewport: width, wide };
    }
    return null;
  });
}

// Problems of the highlighted code blocks (those with coloured spans) in the
// colour scheme the page is shown in: text in fewer than two colours and, in
// the dark scheme, a colour too faint on its box (contrast below 3:1) or a
// light box on a dark page.
async function codeBlockProblems(page, scheme) {
  return page.evaluate((scheme) => {
    const rgb = (text) => (text.match(/[\d.]+/g) || ['0', '0', '0']).slice(0, 3).map(Number);
    const luminance = (text) => {
      const [r, g, b] = rgb(text).map((c) => {
        const v = c / 255;
        return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const contrast = (a, b) => {
      const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
      return (hi + 0.05) / (lo + 0.05);
    };
    const problems = [];
    for (const code of document.querySelectorAll('pre code')) {
      if (code.querySelectorAll('span[style]').length < 2) continue;
      const name = code.className || 'pre code';
      const box = getComputedStyle(code.closest('pre')).backgroundColor;
      const colours = new Set();
      const walker = document.createTreeWalker(code, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (node.textContent.trim()) colours.add(getComputedStyle(node.parentElement).color);
      }
      if (colours.size < 2) problems.push(`highlighted code ${name} shows ${colours.size} colour(s)`);
      // The light palette is the highlighting library's own; the dark one is the theme's.
      if (scheme !== 'dark') continue;
      for (const colour of colours) {
        if (contrast(colour, box) < 3) problems.push(`highlighted code ${name}: ${colour} on ${box} is too faint`);
      }
      if (luminance(box) > 0.2) problems.push(`highlighted code ${name}: a light box (${box}) on a dark page`);
    }
    return problems;
  }, scheme);
}

// Character references shown as text (a double escape), outside code, and in
// the page description.
async function visibleEntities(page) {
  return page.evaluate(() => {
    const entity = /&(?:[a-z][a-z0-9]{1,31}|#[0-9]{1,7}|#x[0-9a-f]{1,6});/i;
    const found = [];
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      if (node.parentElement.closest('pre, code, script, style, textarea')) continue;
      const match = node.textContent.match(entity);
      if (match) found.push(`"${match[0]}" in "${node.textContent.trim().slice(0, 60)}"`);
    }
    for (const meta of document.querySelectorAll('meta[name="description"], meta[property="og:description"]')) {
      const match = (meta.getAttribute('content') || '').match(entity);
      if (match) found.push(`"${match[0]}" in the page description`);
    }
    return found;
  });
}

async function shoot(page, name) {
  const file = path.join(OUT, `${name}.png`);
  await page.screenshot({ path: file, fullPage: true });
  console.log(`  screenshot ${file}`);
}

// Every address an element of the page points at, after the page's scripts ran.
async function collectReferences(page) {
  return page.evaluate(() => {
    const refs = [];
    const add = (el, attr, raw, resolved) => {
      if (raw === null || raw === undefined) return;
      refs.push({ tag: el.tagName.toLowerCase(), attr, raw, url: resolved });
    };
    const resolve = (raw) => {
      try {
        return new URL(raw, document.baseURI).href;
      } catch {
        return null;
      }
    };
    for (const el of document.querySelectorAll('a[href], area[href], link[href]')) {
      add(el, 'href', el.getAttribute('href'), resolve(el.getAttribute('href')));
    }
    for (const el of document.querySelectorAll('img[src], script[src], iframe[src], source[src], video[src], audio[src], track[src], embed[src]')) {
      add(el, 'src', el.getAttribute('src'), resolve(el.getAttribute('src')));
    }
    for (const el of document.querySelectorAll('video[poster]')) {
      add(el, 'poster', el.getAttribute('poster'), resolve(el.getAttribute('poster')));
    }
    for (const el of document.querySelectorAll('object[data]')) {
      add(el, 'data', el.getAttribute('data'), resolve(el.getAttribute('data')));
    }
    for (const el of document.querySelectorAll('form[action]')) {
      add(el, 'action', el.getAttribute('action'), resolve(el.getAttribute('action')));
    }
    for (const el of document.querySelectorAll('img[srcset], source[srcset]')) {
      for (const candidate of el.getAttribute('srcset').split(',')) {
        const raw = candidate.trim().split(/\s+/)[0];
        if (raw) add(el, 'srcset', raw, resolve(raw));
      }
    }
    const ids = [...document.querySelectorAll('[id]')].map((el) => el.id);
    ids.push(...[...document.querySelectorAll('a[name]')].map((el) => el.getAttribute('name')));
    return { refs, ids };
  });
}

// --- The walk-through ------------------------------------------------------

async function linkTo(page, scope, targetRelative) {
  const target = new URL(targetRelative, BASE).href;
  const links = page.locator(`${scope} a[href]`);
  const count = await links.count();
  for (let i = 0; i < count; i++) {
    const link = links.nth(i);
    const href = await link.evaluate((a) => a.href.split('#')[0]);
    if (href === target && (await link.isVisible())) return link;
  }
  return null;
}

async function follow(page, link, label) {
  const expected = await link.evaluate((a) => a.href.split('#')[0]);
  const text = (await link.innerText()).trim();
  await Promise.all([page.waitForURL((url) => url.href.split('#')[0] === expected), link.click()]);
  await page.waitForLoadState('networkidle');
  console.log(`  followed "${text}" to ${relativeOf(page.url())}`);
  await expectPageShape(page, label);
  return expected;
}

function pickSearchWord(documents) {
  for (const doc of documents) {
    const words = (doc.title || '').split(/[^\p{L}\p{N}]+/u).filter((w) => w.length >= 4);
    words.sort((a, b) => b.length - a.length);
    if (words.length > 0) return { word: words[0].toLowerCase(), path: doc.path };
  }
  return null;
}

async function walkThrough(context) {
  const page = await context.newPage();
  watch(page);

  step('home page');
  await open(page, BASE.href);
  await expectPageShape(page, 'home page');
  for (const src of await brokenImages(page)) problem(`home page: image ${src} does not show`);
  await shoot(page, '01-home');

  step('follow the home page link to the table of contents');
  const tocLink = (await linkTo(page, 'main', 'toc.html')) || (await linkTo(page, 'body', 'toc.html'));
  if (!tocLink) {
    problem('home page: no visible link to the table of contents (toc.html)');
    await open(page, new URL('toc.html', BASE).href);
  } else {
    await follow(page, tocLink, 'table of contents');
  }
  await shoot(page, '02-table-of-contents');

  const indexFile = path.join(SITE, 'lunr-documents.json');
  const documents = fs.existsSync(indexFile) ? readJson(indexFile) : [];
  if (documents.length === 0) problem('lunr-documents.json is missing or lists no document');
  const documentUrls = new Set(documents.map((doc) => new URL(doc.path, BASE).href));

  step('open documents from the table of contents and follow a link inside one');
  const tocUrl = page.url();
  const tocTargets = await page.locator('main a[href]').evaluateAll((links) => links.map((a) => a.href.split('#')[0]));
  const docTargets = [...new Set(tocTargets.filter((href) => documentUrls.has(href)))];
  if (docTargets.length === 0) problem('table of contents: it links to no listed document');
  let followedInside = false;
  let shotDocument = false;
  for (const target of docTargets) {
    await page.goto(tocUrl, { waitUntil: 'networkidle' });
    const link = await linkTo(page, 'main', relativeOf(target));
    if (!link) {
      problem(`table of contents: the link to ${relativeOf(target)} is not visible`);
      continue;
    }
    await follow(page, link, relativeOf(target));
    for (const src of await brokenImages(page)) problem(`${relativeOf(target)}: image ${src} does not show`);
    if (!shotDocument) {
      await shoot(page, '03-document');
      shotDocument = true;
    }
    const inner = await page.locator('main a[href]').evaluateAll((links, self) => links
      .filter((a) => a.origin === location.origin && a.href.split('#')[0] !== self && /\.html$/.test(a.pathname))
      .map((a) => a.href.split('#')[0]), page.url().split('#')[0]);
    if (inner.length === 0) continue;
    const innerLink = await linkTo(page, 'main', relativeOf(inner[0]));
    if (!innerLink) continue;
    await follow(page, innerLink, `link from ${relativeOf(target)}`);
    await shoot(page, '04-followed-link');
    followedInside = true;
    break;
  }
  if (!followedInside) notes.push('no document of the export links to another page: no link followed inside a document');

  step('search from the search page');
  const probe = pickSearchWord(documents);
  if (!probe) {
    problem('search: no document title gives a word to search for');
  } else {
    const expected = new URL(probe.path, BASE).href;
    await open(page, new URL('search.html', BASE).href);
    await expectPageShape(page, 'search page');
    const input = page.locator('main input[type="search"], main input[name="q"]').first();
    if ((await input.count()) === 0) {
      problem('search page: no search field in the main part of the page');
    } else {
      await input.click();
      await input.pressSequentially(probe.word, { delay: 20 });
      const hit = await waitForResult(page, expected);
      console.log(`  typed "${probe.word}": ${hit ? 'found' : 'did not find'} ${probe.path}`);
      if (!hit) {
        problem(`search page: typing "${probe.word}" lists no link to ${probe.path}`);
      }
      await shoot(page, '05-search');
      for (const message of await snippetCuts(page, documents)) problem(`search page: ${message}`);
      if (hit) {
        await follow(page, hit, `search result ${probe.path}`);
      }
    }

    step('search from the header of the home page');
    await open(page, BASE.href);
    const headerInput = page.locator('header input[type="search"], header input[name="q"]').first();
    if ((await headerInput.count()) === 0 || !(await headerInput.isVisible())) {
      notes.push('the home page header has no visible search field');
    } else {
      await headerInput.fill(probe.word);
      await Promise.all([page.waitForURL(/search\.html\?/), headerInput.press('Enter')]);
      const hit = await waitForResult(page, expected);
      if (!hit) problem(`header search: "${probe.word}" lists no link to ${probe.path} on ${relativeOf(page.url())}`);
    }
  }

  step('narrow screen');
  await page.setViewportSize(PHONE);
  await open(page, BASE.href);
  await shoot(page, '06-home-narrow');
  const toggle = page.locator('header button[aria-controls]').first();
  if ((await toggle.count()) > 0 && (await toggle.isVisible())) {
    await toggle.click();
    const expanded = await toggle.getAttribute('aria-expanded');
    if (expanded !== 'true') problem('narrow home page: the menu button does not open the menu');
    const nav = page.locator(`#${await toggle.getAttribute('aria-controls')}`);
    if (!(await nav.isVisible())) problem('narrow home page: the menu stays hidden after the menu button');
    await shoot(page, '07-menu-narrow');
  }
  await page.close();
}

// Result extracts must be text of a document, cut between words.
async function snippetCuts(page, documents) {
  return page.evaluate((contents) => {
    // The index holds plain text, shown as it is.
    const texts = contents.map((content) => content.replace(/\s+/g, ' ').trim());
    const bad = [];
    for (const extract of document.querySelectorAll('.search-results__snippet')) {
      const shown = extract.textContent;
      const body = shown.replace(/^…/, '').replace(/…$/, '');
      const text = texts.find((candidate) => candidate.includes(body));
      if (!text) {
        bad.push(`the extract "${shown}" is not the text of any document`);
        continue;
      }
      const at = text.indexOf(body);
      const after = at + body.length;
      if (shown.startsWith('…') && at > 0 && !/\s/.test(text[at - 1])) {
        bad.push(`the extract "${shown.slice(0, 40)}…" starts inside a word`);
      }
      if (shown.endsWith('…') && after < text.length && !/\s/.test(text[after])) {
        bad.push(`the extract "…${shown.slice(-40)}" ends inside a word`);
      }
    }
    return bad;
  }, documents.map((doc) => doc.content || ''));
}

async function waitForResult(page, expectedUrl) {
  const deadline = Date.now() + STEP_TIMEOUT_MS;
  while (Date.now() < deadline) {
    const links = page.locator('main a[href]');
    const count = await links.count();
    for (let i = 0; i < count; i++) {
      const link = links.nth(i);
      const href = await link.evaluate((a) => a.href.split('#')[0]).catch(() => '');
      if (href === expectedUrl && (await link.isVisible())) return link;
    }
    await page.waitForTimeout(100);
  }
  return null;
}

// One page (--page, else the first document of the search index) in light
// and dark, desktop and phone width.
async function shootSchemes(context, documents) {
  const target = options.page || (documents[0] && documents[0].path);
  if (!target) return;
  step(`${target} in both colour schemes, desktop and phone width`);
  const page = await context.newPage();
  watch(page);
  for (const [label, viewport] of [['desktop', DESKTOP], ['phone', PHONE]]) {
    await page.setViewportSize(viewport);
    for (const scheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: scheme });
      await open(page, pageUrl(target));
      await shoot(page, `08-page-${label}-${scheme}`);
    }
  }
  await page.close();
}

// --- The link check over every page ---------------------------------------

// Long lists show their first page; the others come from the list files when
// "Show more" is pressed. Pressed until the lists are whole, so that the
// entries they add are checked like the rest of the page.
async function showWholeLists(page, rel) {
  for (let presses = 0; presses < 1000; presses++) {
    const more = page.locator('.doc-list-more button:not([disabled])').first();
    if ((await more.count()) === 0) return;
    const before = await page.locator('.doc-list > *').count();
    await more.click();
    // While the next page loads the button is disabled; on failure it is
    // replaced by a message.
    await page.waitForFunction(
      (count) => document.querySelectorAll('.doc-list > *').length > count
        || !document.querySelector('.doc-list-more button'),
      before,
    ).catch(() => {});
    const after = await page.locator('.doc-list > *').count();
    if (after <= before) {
      const message = (await page.locator('.doc-list-more').first().textContent().catch(() => '')) || '';
      problem(`${rel}: "Show more" added no entry to the list ${message.trim() ? `(${message.trim()})` : ''}`);
      return;
    }
  }
}

async function checkAllPages(context) {
  const files = htmlFiles(SITE);
  step(`link check over ${files.length} generated pages`);
  const page = await context.newPage();
  watch(page);
  const narrow = await context.newPage();
  await narrow.setViewportSize(PHONE);

  const idsOfPage = new Map();
  const fragmentLinks = [];
  let internal = 0;
  const external = new Set();

  for (const file of files) {
    const rel = path.relative(SITE, file);
    await open(page, pageUrl(rel));
    await showWholeLists(page, rel);
    for (const src of await brokenImages(page)) problem(`${rel}: image ${src} does not show`);
    const shotName = `${rel.replace(/\.html?$/i, '').split(path.sep).join('__')}.png`;
    await page.screenshot({ path: path.join(OUT, 'pages', shotName), fullPage: true });
    for (const scheme of ['light', 'dark']) {
      await page.emulateMedia({ colorScheme: scheme });
      for (const message of await codeBlockProblems(page, scheme)) problem(`${rel} (${scheme} scheme): ${message}`);
    }
    await page.emulateMedia({ colorScheme: 'light' });
    for (const text of await visibleEntities(page)) problem(`${rel}: character reference shown as text: ${text}`);
    const { refs, ids } = await collectReferences(page);
    idsOfPage.set(file, new Set(ids));
    for (const ref of refs) {
      if (!ref.url) {
        problem(`${rel}: <${ref.tag} ${ref.attr}="${ref.raw}"> is not a valid address`);
        continue;
      }
      const url = new URL(ref.url);
      if (url.protocol !== 'http:' && url.protocol !== 'https:') continue; // mailto:, data:, …
      if (localPathOf(url.href) === null) {
        external.add(url.href);
        continue;
      }
      internal += 1;
      const target = fileOf(url.href);
      const existing = target && existingFile(target);
      if (!existing) {
        problem(`${rel}: <${ref.tag} ${ref.attr}="${ref.raw}"> points at /${localPathOf(url.href)}, which is not in the export`);
        continue;
      }
      const fragment = decodeURIComponent(url.hash.replace(/^#/, ''));
      if (fragment && fragment !== 'top' && /\.html?$/i.test(existing)) {
        fragmentLinks.push({ rel, ref, target: existing, fragment });
      }
    }

    await open(narrow, pageUrl(rel));
    await narrow.screenshot({ path: path.join(OUT, 'pages', 'narrow', shotName), fullPage: true });
    const overflow = await overflowsSideways(narrow);
    if (overflow) {
      problem(`${rel}: on a ${PHONE.width}px wide screen the page is ${overflow.width}px wide (too wide: ${overflow.wide.join(', ') || 'unknown'})`);
    }
  }

  for (const { rel, ref, target, fragment } of fragmentLinks) {
    const ids = idsOfPage.get(target);
    if (ids && !ids.has(fragment)) {
      problem(`${rel}: <${ref.tag} ${ref.attr}="${ref.raw}"> names #${fragment}, which ${path.relative(SITE, target)} does not have`);
    }
  }
  console.log(`  ${internal} internal references checked, ${external.size} external addresses not followed`);
  console.log(`  a screenshot of every page is in ${path.join(OUT, 'pages')} (narrow screen: pages/narrow)`);
  await narrow.close();
  await page.close();
}

// --- Main ----------------------------------------------------------------

async function main() {
  const { chromium } = loadPlaywright();
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), 'quillory-site-check-'));
  let context;
  try {
    context = await chromium.launchPersistentContext(userDataDir, {
      executablePath: options.chromium,
      headless: true,
      viewport: DESKTOP,
      args: [
        '--headless',
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    });
  } catch (error) {
    console.error(`check-site: Chromium did not start: ${error.message}`);
    fs.rmSync(userDataDir, { recursive: true, force: true });
    return 2;
  }
  context.setDefaultTimeout(STEP_TIMEOUT_MS);
  context.setDefaultNavigationTimeout(STEP_TIMEOUT_MS);

  // Nothing leaves this machine: anything not served by the local server is
  // refused, and the pages that asked for it are named.
  const blocked = new Set();
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (isSameSite(url)) return route.continue();
    blocked.add(url);
    return route.abort('blockedbyclient');
  });

  try {
    checkSitemap();
    checkListFiles();
    await walkThrough(context);
    const indexFile = path.join(SITE, 'lunr-documents.json');
    await shootSchemes(context, fs.existsSync(indexFile) ? readJson(indexFile) : []);
    await checkAllPages(context);
  } catch (error) {
    problem(`the check stopped: ${error.message.split('\n')[0]}`);
  } finally {
    await context.close().catch(() => {});
    fs.rmSync(userDataDir, { recursive: true, force: true });
  }

  for (const url of blocked) notes.push(`a page asked for ${url}; refused, as nothing may leave 127.0.0.1`);
  for (const note of notes) console.log(`note: ${note}`);
  if (problems.length > 0) {
    console.error(`check-site: ${problems.length} problem(s):`);
    for (const message of problems) console.error(`  ${message}`);
    return 1;
  }
  console.log('check-site: the site works in the browser and has no broken internal link');
  return 0;
}

process.exit(await main());
