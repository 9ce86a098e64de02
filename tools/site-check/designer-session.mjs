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
