/* In-page site designer for pages served by the local site server.
 *
 * The server links this script, after plugins/designer-helpers.js and
 * site_builder_plugin, into every page it serves while a site runs; exported
 * and published sites hold neither the scripts nor links to them. Everything
 * it changes goes through the server's designer
 * calls under /__api__/; the server then rebuilds the page and the live-reload
 * socket reloads it. A reload never drops what the owner is typing: while an
 * edit is open it waits (see "Open edits" below).
 *
 * Elements it works with carry the block attributes of the theme:
 * data-block-id (a block of the page template), data-name / data-type /
 * data-scope (an editable value), data-stylable, data-removable and, on the
 * body, data-page-template-id. */
(function () {
  'use strict';

  var config = window.site_builder_plugin;
  var live = window.live_reload_plugin || {};
  var helpers = window.QuilloryDesignerHelpers;
  if (!config || !config.enabled || !helpers || !window.fetch || !document.body) return;
  // Shown in a frame of another site, the page would let that site steer the
  // designer with the user's clicks: the designer stays off unless every
  // window above this one is of this page's own origin.
  try {
    for (var above = window; above !== above.parent; above = above.parent) {
      if (above.parent.location.origin !== window.location.origin) return;
    }
  } catch (e) {
    return; // a window of another origin may not even be looked at
  }

  var script = document.currentScript;
  var RELOAD_FALLBACK_MS = 4000;
  // Requests that outlive the page ("keepalive") may carry this many body
  // bytes at once in the browser.
  var KEEPALIVE_BYTES = 60 * 1024;
  var TEXT_FIELD = '[data-name][data-type="string"]';

  // Values are written into the page HTML-escaped.
  function decodeEntities(text) {
    var area = document.createElement('textarea');
    area.innerHTML = text || '';
    return area.value;
  }

  var sourceFile = decodeEntities(live.source_file);
  var pageTemplate = decodeEntities(config.page_template);
  var isContentPage = config.is_content_page === 'true';
  var isDirectoryPage = config.is_directory_page === 'true';
  var pageTemplateId = document.body.getAttribute('data-page-template-id') || '';
  var pageKind = isContentPage ? 'content' : isDirectoryPage ? 'directory' : 'other';
  var state = { designing: false, editing: false, styling: false };

  // --- Talking to the server ------------------------------------------------
  // A call that changes something counts as under way until it is answered
  // (see "Open edits"). keepalive: the request goes on when the page is left.
  // A refused call fails with an Error that carries the status and the
  // server's answer.
  function api(call, params, body, keepalive) {
    var query = helpers.queryString(params);
    var headers = {};
    if (config.api_token_header && config.api_token) headers[config.api_token_header] = decodeEntities(config.api_token);
    var init = { method: body === undefined ? 'GET' : 'POST', headers: headers, cache: 'no-store' };
    if (body !== undefined) {
      init.body = typeof body === 'string' ? body : JSON.stringify(body);
      headers['Content-Type'] = 'application/json';
    }
    if (keepalive) init.keepalive = true;
    var changes = call.indexOf('get-') !== 0;
    if (changes) callsUnderWay += 1;
    var answered = fetch('/__api__/' + call + (query ? '?' + query : ''), init).then(function (response) {
      return response.text().then(function (text) {
        if (!response.ok) {
          var answer = null;
          try { answer = JSON.parse(text); } catch (e) { /* plain text */ }
          var error = new Error((answer && answer.error) || text || ('status ' + response.status));
          error.status = response.status;
          error.answer = answer;
          throw error;
        }
        return text;
      });
    });
    if (!changes) return answered;
    return answered.then(function (text) {
      callsUnderWay -= 1;
      editMayHaveEnded();
      return text;
    }, function (error) {
      callsUnderWay -= 1;
      editMayHaveEnded();
      throw error;
    });
  }

  function apiJson(call, params) {
    return api(call, params).then(function (text) { return text ? JSON.parse(text) : null; });
  }

  // After a change the live-reload socket reloads the page once it is rebuilt;
  // without a socket the page reloads itself a little later.
  function changed(message) {
    say(message + ' The page reloads when it is rebuilt.');
    // A reload that waited is older than this change, whose own rebuild
    // follows; reloading now could show the page without it.
    if (waitingReload && !waitingReload.follows) {
      waitingReload = null;
      waiting.hidden = true;
    }
    setTimeout(function () {
      if (!holdReload(function () { location.reload(); }, false)) location.reload();
    }, RELOAD_FALLBACK_MS);
  }

  // --- Open edits -------------------------------------------------------------
  // A reload (of the live-reload socket or the fallback above) would drop what
  // the owner is typing. While an edit is open it waits, and the page says
  // that a newer version is waiting; it runs once the edit is saved or
  // dropped. An edit is open while a text field has the focus or holds text
  // that is not saved, while a change is on its way to the server, while a
  // refused save waits for the owner's choice and while a designer dialog is
  // open.
  var callsUnderWay = 0;
  var waitingReload = null;

  // The text of a field as typed (see the helpers): what is stored.
  function typedText(node) {
    return helpers.typedText(node);
  }

  // Fields count once editing has begun in them (they have a saved text). A
  // text handed to a save that still waits for the one before it is not
  // saved yet either.
  function isUnsaved(node) {
    return node.hasAttribute('data-qd-original') &&
      (refusals.has(node) || hasQueuedSave(node) || typedText(node) !== node.getAttribute('data-qd-original'));
  }

  function editIsOpen() {
    var active = document.activeElement;
    if (active && active.isContentEditable && active.matches(TEXT_FIELD)) return true;
    if (callsUnderWay > 0 || refusals.size > 0 || !blockRefusal.hidden || document.querySelector('dialog.qd-dialog[open]'))
      return true;
    return Array.prototype.some.call(document.querySelectorAll(TEXT_FIELD), isUnsaved);
  }

  // Keeps the reload for later when an edit is open; true when it does. A
  // move to the page's new address is not replaced by a plain reload.
  function holdReload(proceed, follows) {
    if (!editIsOpen()) return false;
    if (!waitingReload || !waitingReload.follows || follows) waitingReload = { proceed: proceed, follows: follows };
    waiting.hidden = false;
    return true;
  }

  // Runs the waiting reload once no edit is open. Focus moves on after
  // focusout, so this looks once it has.
  function editMayHaveEnded() {
    setTimeout(function () {
      if (!waitingReload || editIsOpen()) return;
      var proceed = waitingReload.proceed;
      waitingReload = null;
      waiting.hidden = true;
      proceed();
    }, 0);
  }

  window.addEventListener('quillory-reload-requested', function (event) {
    var detail = event.detail || {};
    if (typeof detail.proceed === 'function' && holdReload(detail.proceed, !!detail.follows)) event.preventDefault();
  });

  function failed(error) {
    say('Not saved: ' + error.message, true);
  }

  // --- Elements ---------------------------------------------------------------
  function el(tag, attributes, children) {
    var node = document.createElement(tag);
    Object.keys(attributes || {}).forEach(function (name) {
      if (name === 'text') node.textContent = attributes[name];
      else if (name === 'on') Object.keys(attributes.on).forEach(function (type) { node.addEventListener(type, attributes.on[type]); });
      else node.setAttribute(name, attributes[name]);
    });
    (children || []).forEach(function (child) { if (child) node.appendChild(child); });
    return node;
  }

  function button(label, onClick, extra) {
    var attributes = { type: 'button', class: 'qd-button', text: label, on: { click: onClick } };
    Object.keys(extra || {}).forEach(function (name) { attributes[name] = extra[name]; });
    return el('button', attributes);
  }

  var status = el('p', { class: 'qd-status', role: 'status', 'aria-live': 'polite' });
  function say(text, isError) {
    status.textContent = text;
    status.classList.toggle('qd-status--error', !!isError);
  }
  var waiting = el('p', { class: 'qd-status qd-waiting', role: 'status', 'data-qd': 'waiting',
    text: 'A newer version of this page is waiting: it loads once your edit is saved or dropped.' });
  waiting.hidden = true;

  function blockOf(node) {
    var block = node.closest('[data-block-id]');
    return block ? block.getAttribute('data-block-id') : '';
  }

  function dataParams(node) {
    return {
      blockId: blockOf(node),
      dataName: node.getAttribute('data-name'),
      dataScope: node.getAttribute('data-scope') || 'templateBlock',
      sourceFile: sourceFile
    };
  }

  // The parameters of a change of a block, with the library block the page
  // shows as that block: the server refuses the change when another page
  // has replaced the block meanwhile, rather than storing it where no page
  // shows it.
  function withShownBlock(params, blockId) {
    var shown = blockId ? shownBlockName(String(blockId)) : '';
    var result = {};
    Object.keys(params).forEach(function (name) { result[name] = params[name]; });
    if (shown) result.startBlockName = shown;
    return result;
  }

  function blockData(type, scope, value) {
    return { dataType: type, dataScope: scope, dataValue: value };
  }

  // --- Dialogs ----------------------------------------------------------------
  function openDialog(title, body, actions) {
    var dialog = el('dialog', { class: 'qd-dialog', 'aria-label': title }, [
      el('h2', { class: 'qd-dialog__title', text: title }),
      body,
      el('div', { class: 'qd-dialog__actions' }, (actions || []).concat([
        button('Cancel', function () { dialog.close(); }, { 'data-qd': 'cancel' })
      ]))
    ]);
    dialog.addEventListener('close', function () {
      dialog.remove();
      editMayHaveEnded();
    });
    // Typing or a choice in the dialog: leaving the page would drop it.
    dialog.addEventListener('input', function () { touched.add(dialog); });
    dialog.addEventListener('change', function () { touched.add(dialog); });
    document.body.appendChild(dialog);
    dialog.showModal();
    return dialog;
  }

  // Open dialogs the owner typed in or chose something in.
  var touched = new WeakSet();
  function dialogHoldsTyping() {
    return Array.prototype.some.call(document.querySelectorAll('dialog.qd-dialog[open]'), function (dialog) {
      return touched.has(dialog);
    });
  }

  function field(labelText, input) {
    return el('label', { class: 'qd-field' }, [el('span', { text: labelText }), input]);
  }

  // --- Editing texts and pictures ---------------------------------------------
  // The markup of each text as it was when editing began, for Escape.
  var originals = new WeakMap();
  // The stored value each text started from, sent with its save: the server
  // refuses a save over a value that was changed meanwhile.
  var starts = new WeakMap();
  // Texts whose save was refused, until the owner chooses: {conflict: true,
  // stored: the value stored instead} for a value changed elsewhere (keep
  // theirs, or take the stored one), {conflict: false, error} for any other
  // refusal (try again, or drop the text). Either keeps the page.
  var refusals = new Map();
  // Saves of one field go one after the other, each from the value the one
  // before stored.
  var saveQueues = new WeakMap();
  // Per field: the saves sent and not yet answered ({seq, text}), the saves
  // waiting in the field's queue, not yet sent ({seq, start, before}), and
  // the numbers of the last save made, sent and stored.
  var fieldSaves = new WeakMap();
  function savesOf(node) {
    if (!fieldSaves.has(node)) fieldSaves.set(node, { underWay: [], queued: [], made: 0, sent: 0, stored: 0 });
    return fieldSaves.get(node);
  }
  function hasQueuedSave(node) {
    return fieldSaves.has(node) && fieldSaves.get(node).queued.length > 0;
  }
  var keepaliveBytes = 0;
  var plainSavesUnderWay = 0;

  // Saves the text when it differs from the saved one; false when leaving
  // and the save cannot go with the page.
  function saveText(node, leaving) {
    var text = typedText(node);
    // A text still waiting behind an earlier save of the field goes now when
    // the page is left: the queue ends with the page.
    if (text === node.getAttribute('data-qd-original') && !(leaving && hasQueuedSave(node))) {
      if (refusals.has(node)) settleRefusal(node);
      return true;
    }
    if (refusals.has(node)) return leaving ? false : true; // the choice is the owner's
    return sendText(node, text, undefined, leaving);
  }

  function byteSize(value) {
    return new Blob([JSON.stringify(value === undefined ? null : value)]).size;
  }

  // start: the value the save starts from; undefined for the field's own.
  function sendText(node, text, start, leaving) {
    var params = dataParams(node);
    params = withShownBlock(params, params.blockId);
    var data = blockData('string', params.dataScope, text);
    var saves = savesOf(node);
    // Saves still waiting in the queue have not reached the server: this one
    // is made from what was there before them. Leaving, it goes in their
    // place, from the value the first of them would have started from.
    var firstQueued = saves.queued[0];
    var before = firstQueued ? firstQueued.before
      : { text: node.getAttribute('data-qd-original'), markup: originals.get(node) };
    if (leaving && firstQueued && start === undefined) start = firstQueued.start;
    // Leaving cannot wait for the saves of this field still under way: the
    // server may store them before or after this one, so their texts count
    // as start values too, and an earlier one that arrives last is refused.
    var earlier = leaving ? saves.underWay.map(function (save) { return save.text; }) : [];
    // The body holds the start value too: the field's own now, or the text
    // of a save before this one once that is stored.
    var bytes = byteSize(data) + 64 + (earlier.length ? byteSize(earlier) : 0) +
      (start !== undefined ? byteSize(start) : Math.max(byteSize(starts.get(node)), byteSize(before.text)));
    // A leaving save takes the place of those still queued: they are never
    // sent, and their share of the bytes is free.
    var freed = 0;
    if (leaving) saves.queued.forEach(function (save) { freed += save.bytes; });
    var keepalive = keepaliveBytes - freed + bytes <= KEEPALIVE_BYTES;
    if (leaving && !keepalive) return false;
    if (leaving) {
      saves.queued.forEach(function (save) { save.done(); });
      saves.queued = [];
    }
    node.setAttribute('data-qd-original', text);
    originals.set(node, node.innerHTML);
    if (keepalive) keepaliveBytes += bytes;
    else plainSavesUnderWay += 1;
    saves.made += 1;
    var seq = saves.made;
    var finished = false;
    function done() {
      if (finished) return;
      finished = true;
      if (keepalive) keepaliveBytes -= bytes;
      else plainSavesUnderWay -= 1;
    }
    var queuedSave = { seq: seq, start: start, before: before, bytes: keepalive ? bytes : 0, done: done };
    if (!leaving) saves.queued.push(queuedSave);
    function send() {
      var index = saves.queued.indexOf(queuedSave);
      if (index >= 0) saves.queued.splice(index, 1);
      // A later save went first (the page was being left): it holds a newer text.
      if (saves.sent > seq) {
        done();
        return Promise.resolve();
      }
      saves.sent = seq;
      var underWay = { seq: seq, text: text };
      saves.underWay.push(underWay);
      data.startValue = start !== undefined ? start : starts.has(node) ? starts.get(node) : null;
      if (earlier.length) data.earlierValues = earlier;
      var body = JSON.stringify(data);
      return api('set-data', params, body, keepalive && new Blob([body]).size <= bytes).then(function () {
        if (seq > saves.stored) {
          saves.stored = seq;
          starts.set(node, text);
        }
        if (typedText(node) === text) keptTextSettled(node);
        changed('Saved.');
      }, function (error) {
        // A later save of this field was sent meanwhile: its answer counts.
        if (saves.sent > seq) return;
        // Unsaved again: the field keeps the text and holds the reload.
        if (node.getAttribute('data-qd-original') === text) {
          node.setAttribute('data-qd-original', before.text);
          originals.set(node, before.markup);
        }
        refused(node, error);
      }).then(function () {
        saves.underWay.splice(saves.underWay.indexOf(underWay), 1);
        done();
      });
    }
    var queued = leaving ? send() : (saveQueues.get(node) || Promise.resolve()).then(send);
    saveQueues.set(node, queued);
    return true;
  }

  // --- A save refused over a changed value: the owner's choice ----------------
  var conflict = el('div', { class: 'qd-conflict', role: 'alert', 'data-qd': 'conflict' });
  conflict.hidden = true;

  // --- A refused block call -----------------------------------------------------
  // Its message stays, and holds the page, until the owner closes it: a
  // reload waiting meanwhile would take it away unread.
  var blockRefusal = el('div', { class: 'qd-conflict', role: 'alert', 'data-qd': 'block-refused' });
  blockRefusal.hidden = true;

  function blockRefusalAdvice(error) {
    if (error.status === 403)
      return 'Not done: the site server was started again since this page was loaded, and takes no changes from ' +
        'this page any more. Reload the page and try again.';
    if (error.status === 404)
      return 'Not done: the block is gone (' + error.message + '): it was deleted elsewhere. Close this message ' +
        'to see the page\'s blocks as they are stored now.';
    if (error.status === 409)
      return 'Not done: ' + error.message + '. Close this message to see the page\'s blocks as they are stored ' +
        'now, then try again.';
    return 'Not done (' + error.message + '). Try again.';
  }

  function blockRefused(error) {
    say('Not done.', true);
    blockRefusal.textContent = '';
    blockRefusal.appendChild(el('p', { text: blockRefusalAdvice(error) }));
    var stale = error.status === 404 || error.status === 409;
    blockRefusal.appendChild(button('Close', function () {
      blockRefusal.hidden = true;
      blockRefusal.textContent = '';
      say('');
      // The page shows blocks that are no longer stored so: it loads again
      // once no edit is open.
      if (stale && !waitingReload && !holdReload(function () { location.reload(); }, false)) location.reload();
      editMayHaveEnded();
    }, { 'data-qd': 'close-refusal' }));
    blockRefusal.hidden = false;
  }

  // Any refused save keeps the text in its field and the page, and says
  // what the owner can do.
  function refused(node, error) {
    if (error.status === 409 && error.answer && error.answer.conflict) {
      var stored = error.answer.storedValue;
      refusals.set(node, { conflict: true, stored: typeof stored === 'string' ? stored : '' });
    } else {
      refusals.set(node, { conflict: false, error: error });
    }
    say('Not saved: ' + error.message, true);
    showConflict(node);
  }

  // What a refusal other than a conflict means for the owner.
  function refusalAdvice(error) {
    if (error.status === 403)
      return 'Your text was not saved: the site server was started again since this page was loaded, and takes ' +
        'no changes from this page any more. Copy your text, reload the page and put the text in again.';
    if (isBlockReplaced(error))
      return 'Your text was not saved: its block was replaced by another one elsewhere since this page was ' +
        'loaded, and no page would show the text. Copy your text before you leave or reload this page.';
    if (error.status === 404)
      return 'Your text was not saved: its place is gone (' + error.message + '): the block was deleted, or the ' +
        'page\'s document renamed or deleted, elsewhere. Copy your text before you leave or reload this page.';
    return 'Your text was not saved (' + error.message + '). Try again, or copy your text before you leave or ' +
      'reload this page.';
  }

  function showConflict(node) {
    var refusal = refusals.get(node);
    conflict.textContent = '';
    if (!refusal.conflict) {
      conflict.appendChild(el('p', { text: refusalAdvice(refusal.error) }));
      // A block replaced elsewhere stays replaced: trying again would only
      // be refused again.
      if (!isBlockReplaced(refusal.error)) {
        conflict.appendChild(button('Try again', function () {
          settleRefusal(node);
          saveText(node);
        }, { 'data-qd': 'try-again' }));
      }
      conflict.appendChild(button('Drop my text', function () {
        if (originals.has(node)) node.innerHTML = originals.get(node);
        settleRefusal(node);
        say('Your text was dropped; the page shows the text it was loaded with.');
      }, { 'data-qd': 'drop-mine' }));
      conflict.hidden = false;
      return;
    }
    conflict.appendChild(el('p', { text: 'Your text was not saved: it was changed elsewhere while you were ' +
      'editing it. Stored now: "' + helpers.shortened(refusal.stored, 80) + '".' }));
    conflict.appendChild(button('Keep mine', function () {
      settleRefusal(node);
      sendText(node, typedText(node), refusal.stored, false);
    }, { 'data-qd': 'keep-mine' }));
    conflict.appendChild(button('Take the stored text', function () {
      node.textContent = refusal.stored;
      node.setAttribute('data-qd-original', typedText(node));
      originals.set(node, node.innerHTML);
      starts.set(node, refusal.stored);
      settleRefusal(node);
      say('The stored text is shown.');
    }, { 'data-qd': 'take-stored' }));
    conflict.hidden = false;
  }

  // The choice is made (or the text is the saved one again): the next refused
  // field, if any, is offered.
  function settleRefusal(node) {
    refusals.delete(node);
    keptTextSettled(node);
    conflict.hidden = true;
    conflict.textContent = '';
    refusals.forEach(function (refusal, other) {
      if (conflict.hidden && other.isConnected) showConflict(other);
    });
    editMayHaveEnded();
  }

  // Leaving the page saves what focusout would, with requests that go on
  // after the page is gone. What cannot go that way (too long, or refused
  // and waiting for the owner) keeps the page: the browser asks first. It
  // asks too while a change sent before is still under way, whose refusal
  // would have no page left to be told on, and while a newer version of the
  // page waits and a field holds typing: the text may have been changed or
  // its block deleted elsewhere, and its save refused after the page is
  // gone. Leaving anyway, the last texts still go.
  //
  // What a dialog holds is saved by its own Save only: a dialog the owner
  // typed in keeps the page. Without the server (its live-reload socket
  // closed and not back) no save can go: typing not saved keeps the page.
  // The texts whose saves were still to be answered, or not saved, when the
  // page went are kept for its next load (see "Texts kept" below).
  function saveBeforeLeaving(event) {
    var fields = Array.prototype.slice.call(document.querySelectorAll(TEXT_FIELD));
    var typing = fields.some(isUnsaved);
    var kept = plainSavesUnderWay > 0 || callsUnderWay > 0 || (!!waitingReload && typing) || dialogHoldsTyping() ||
      (serverUnreachable && typing);
    fields.forEach(function (node) {
      if (node.hasAttribute('data-qd-original') && !saveText(node, true)) kept = true;
    });
    keepForNextLoad(fields);
    if (kept && event.type === 'beforeunload') {
      event.preventDefault();
      event.returnValue = '';
    }
  }
  window.addEventListener('beforeunload', saveBeforeLeaving);
  window.addEventListener('pagehide', saveBeforeLeaving);
  // Back from the browser's cache the page holds its texts again itself.
  window.addEventListener('pageshow', function (event) {
    if (event.persisted) forgetKept(keptByThisPage);
  });

  // The live-reload socket tells whether the server can be reached.
  var serverUnreachable = false;
  window.addEventListener('quillory-server-reachability', function (event) {
    serverUnreachable = !(event.detail && event.detail.reachable);
  });

  // --- Texts kept for the next load -------------------------------------------
  // A save that goes as the page is left may be refused once the page is
  // gone (another page stored the field first, the server stopped): nobody
  // would be told, and the text would be lost. Every text not saved, or
  // whose save is still to be answered, as the page goes is kept in the
  // browser's storage under the page's address and the field (as the page
  // is to go, and again as it goes); the next load
  // of the page offers each one that is not what is stored then. A save
  // that may still be on its way (the value stored is still the one it
  // started from, the server is the same run) is waited for first, up to
  // KEPT_PENDING_MS after the page went. The texts belong to the project
  // and site the page is of: another project served later on the same
  // address (every run looks for its port from the same first one) keeps
  // its own, and is never offered these.
  var siteKey = decodeEntities(config.site_key || '');
  var KEPT_KEY = 'quillory-designer-kept:' + siteKey + ':' + location.pathname;
  var KEPT_PENDING_MS = 60000;
  var KEPT_RECHECK_MS = 2000;
  var runToken = decodeEntities(config.api_token);
  var keptByThisPage = [];

  function fieldKey(entry) {
    return [entry.blockId, entry.dataName, entry.dataScope, entry.sourceFile].join('\n');
  }

  function readKept() {
    try {
      var entries = JSON.parse(localStorage.getItem(KEPT_KEY) || '[]');
      return Array.isArray(entries) ? entries : [];
    } catch (e) {
      return [];
    }
  }

  function writeKept(entries) {
    try {
      if (entries.length) localStorage.setItem(KEPT_KEY, JSON.stringify(entries));
      else localStorage.removeItem(KEPT_KEY);
    } catch (e) {
      /* without storage the leave question is all there is */
    }
  }

  // The page stayed (the owner chose to, or it came back from the browser's
  // cache) and settled the field itself: the text it kept as it was to go
  // is no more to be offered.
  function keptTextSettled(node) {
    var key = fieldKey(dataParams(node));
    if (keptByThisPage.indexOf(key) >= 0) forgetKept([key]);
  }

  // Drops the kept texts of these fields (keys).
  function forgetKept(keys) {
    if (!keys.length) return;
    writeKept(readKept().filter(function (entry) { return keys.indexOf(fieldKey(entry)) < 0; }));
  }

  function keepForNextLoad(fields) {
    var entries = readKept();
    keptByThisPage = [];
    fields.forEach(function (node) {
      var saves = fieldSaves.get(node);
      if (!node.hasAttribute('data-qd-original') || !(isUnsaved(node) || (saves && saves.underWay.length > 0))) return;
      var params = dataParams(node);
      var entry = { blockId: params.blockId, dataName: params.dataName, dataScope: params.dataScope,
        sourceFile: params.sourceFile, text: typedText(node), sent: !!saves && saves.underWay.length > 0,
        start: starts.has(node) ? starts.get(node) : null, token: runToken, site: siteKey, time: Date.now() };
      var key = fieldKey(entry);
      entries = entries.filter(function (other) { return fieldKey(other) !== key; });
      entries.push(entry);
      keptByThisPage.push(key);
    });
    writeKept(entries);
  }

  // Offers the texts kept for this page: one that is stored now is dropped;
  // any other goes back into its field as a refused save, for the owner to
  // store or drop (and keeps the page meanwhile). A field the owner edits
  // meanwhile keeps its text (and the kept one for a later load).
  function offerKeptTexts() {
    var fields = Array.prototype.slice.call(document.querySelectorAll(TEXT_FIELD));
    readKept().forEach(function (entry) {
      var key = fieldKey(entry);
      var node = fields.filter(function (candidate) { return fieldKey(dataParams(candidate)) === key; })[0];
      if (node && typeof entry.text === 'string' && entry.site === siteKey) offerKeptText(node, entry, key);
    });
  }

  function sameText(a, b) {
    return helpers.collapseBlanks(a === null || a === undefined ? '' : a) ===
      helpers.collapseBlanks(b === null || b === undefined ? '' : b);
  }

  function offerKeptText(node, entry, key) {
    api('get-data', dataParams(node)).then(function (stored) {
      var shown = typedText(node);
      var offer = helpers.keptTextOffer(entry, stored, shown, { site: siteKey, token: runToken, time: Date.now() },
        KEPT_PENDING_MS);
      if (offer === 'not-here') return;
      if (offer === 'forget') {
        forgetKept([key]);
        return;
      }
      if (offer === 'wait') {
        setTimeout(function () { offerKeptText(node, entry, key); }, KEPT_RECHECK_MS);
        return;
      }
      if (refusals.has(node) || isUnsaved(node) || document.activeElement === node) return;
      if (!node.hasAttribute('data-qd-original')) {
        node.setAttribute('data-qd-original', shown);
        originals.set(node, node.innerHTML);
        starts.set(node, node.textContent);
      }
      node.textContent = entry.text;
      forgetKept([key]);
      // Only a text whose field still holds the value it started from may
      // simply be saved again. Where the stored value changed since (another
      // page saved the field, or this text's own save was stored and then
      // changed elsewhere), saving it would put it over that change: the
      // owner chooses, with the stored value named.
      if (offer === 'again') {
        var error = new Error('it was not stored before the page was left');
        refusals.set(node, { conflict: false, error: error });
      } else {
        refusals.set(node, { conflict: true, stored: stored });
      }
      say('A text typed before this page was last left was not saved; it is back in its field.', true);
      showConflict(node);
      node.scrollIntoView({ block: 'center' });
    }).catch(function () { /* kept for the next load */ });
  }

  function pictureDialog(node) {
    var params = dataParams(node);
    var image = node.tagName === 'IMG' ? node : node.querySelector('img');
    var url = el('input', { type: 'text', name: 'imageUrl', value: '' });
    var alt = el('input', { type: 'text', name: 'imageAltText', value: image ? image.getAttribute('alt') || '' : '' });
    var list = el('div', { class: 'qd-pictures' });
    var dialog;
    // The stored picture the dialog started from: a save over another one
    // stored meanwhile is refused.
    var start;
    apiJson('get-data', params).then(function (value) {
      start = value;
      if (value && typeof value === 'object') {
        url.value = helpers.addressForUser(value.imageUrl, params.dataScope);
        alt.value = value.imageAltText || '';
      }
    }).catch(function () { /* start empty */ });
    apiJson('get-project-images').then(function (images) {
      (images || []).forEach(function (entry) {
        var path = entry.imagePath;
        // Project pictures and site assets lie at the same paths in the site,
        // which is what the address field shows.
        var choice = button(path + ' (' + entry.groups.join(', ') + ')', function () {
          url.value = path;
          touched.add(dialog);
        },
          { class: 'qd-button qd-picture' });
        choice.insertBefore(el('img', { src: '/' + path.split('/').map(encodeURIComponent).join('/'), alt: '', loading: 'lazy' }),
          choice.firstChild);
        list.appendChild(choice);
      });
    }).catch(failed);
    function store(typed) {
      var imageUrl = helpers.addressForStore(typed, params.dataScope);
      var data = blockData('image', params.dataScope, { imageUrl: imageUrl, imageAltText: alt.value });
      if (start !== undefined) data.startValue = start;
      api('set-data', withShownBlock(params, params.blockId), data).then(function () {
        dialog.close();
        changed('Picture saved.');
      }, function (error) {
        if (!isConflict(error)) return failed(error);
        // Saving again stores this picture over the one stored now; Cancel
        // keeps that one.
        start = error.answer.storedValue;
        say('Not saved: ' + error.message + '. Save again to store this picture over it, or Cancel.', true);
      });
    }
    var actions = [button('Save', function () { store(url.value.trim()); }, { 'data-qd': 'save' })];
    if (node.getAttribute('data-removable') === 'true')
      actions.push(button('Remove', function () { store(''); }, { 'data-qd': 'remove' }));
    dialog = openDialog('Picture', el('div', {}, [field('Address', url), field('Description', alt), list]), actions);
  }

  // A field keeps its saved text and start value across toolbar changes, so
  // that a text not yet saved stays unsaved.
  function setEditing(on) {
    document.querySelectorAll(TEXT_FIELD).forEach(function (node) {
      if (on) {
        node.setAttribute('contenteditable', 'plaintext-only');
        if (!node.hasAttribute('data-qd-original')) {
          node.setAttribute('data-qd-original', typedText(node));
          originals.set(node, node.innerHTML);
          // As the page was built from the stored value; the server compares
          // texts with their white space as the page shows it.
          starts.set(node, node.textContent);
        }
        node.classList.add('qd-editable');
      } else {
        node.removeAttribute('contenteditable');
        node.classList.remove('qd-editable');
      }
    });
    document.querySelectorAll('[data-name][data-type="image"]').forEach(function (node) {
      node.classList.toggle('qd-editable-picture', on);
    });
  }

  document.addEventListener('focusout', function (event) {
    var node = event.target;
    if (state.editing && node.matches && node.matches(TEXT_FIELD)) saveText(node);
    editMayHaveEnded();
  });
  document.addEventListener('keydown', function (event) {
    var node = event.target;
    if (!state.editing || !node.matches || !node.matches(TEXT_FIELD)) return;
    if (event.key === 'Enter') {
      event.preventDefault();
      node.blur();
    } else if (event.key === 'Escape') {
      // Escape gives the text back as it was and leaves the field unsaved.
      event.preventDefault();
      if (originals.has(node)) node.innerHTML = originals.get(node);
      node.blur();
    }
  });

  // --- Blocks -------------------------------------------------------------------
  // Offers the library blocks that render on this kind of page.
  function libraryDialog(title, onChoose) {
    var list = el('ul', { class: 'qd-library' });
    var dialog = openDialog(title, list);
    apiJson('get-library-blocks').then(function (blocks) {
      blocks = (blocks || []).filter(function (block) { return helpers.blockFitsPage(block.blockName, pageKind); });
      blocks.sort(function (a, b) { return a.blockName < b.blockName ? -1 : a.blockName > b.blockName ? 1 : 0; });
      blocks.forEach(function (block) {
        var description = (/data-preview-desc="([^"]*)"/.exec(block.blockHtml) || [])[1] || '';
        var name = block.blockName.replace(/^_block_\d+_/, '').replace(/\.html$/i, '').replace(/_/g, ' ');
        var preview = el('div', { class: 'qd-library__preview', 'aria-hidden': 'true' });
        preview.innerHTML = block.previewHtml || '';
        list.appendChild(el('li', { class: 'qd-library__item' }, [
          el('div', {}, [el('strong', { text: name }), el('p', { text: decodeEntities(description) })]),
          preview,
          button('Choose', function () { dialog.close(); onChoose(block); },
            { 'data-qd': 'choose', 'data-block-name': block.blockName })
        ]));
      });
    }).catch(failed);
  }

  function blockControls(block) {
    var id = block.getAttribute('data-block-id') || block.getAttribute('data-qd-block-id');
    var templateParams = { pageTemplateId: pageTemplateId };
    function withTemplate(extra) {
      var params = {};
      Object.keys(templateParams).forEach(function (key) { params[key] = templateParams[key]; });
      Object.keys(extra).forEach(function (key) { params[key] = extra[key]; });
      return params;
    }
    function run(call, params, body, message) {
      return api(call, params, body).then(function () { changed(message); return true; }, function (error) {
        blockRefused(error);
        return false;
      });
    }
    // A move names the order the page shows (after the page's own moves
    // since it was loaded) and the block it shows there: the server refuses
    // it when the stored order, or the block, is another one. A move waits
    // for the one before it.
    // The page's own additions and deletions count as its own: a move right
    // after them waits for them, and is made from the order they left.
    function move(up) {
      moves = moves.then(function () {
        var call = up ? 'move-up-block' : 'move-down-block';
        function attempt(order, again) {
          var params = withTemplate({ blockId: id, blockOrder: order.join(',') });
          if (shownBlockName(id)) params.startBlockName = shownBlockName(id);
          return api(call, params).then(function () {
            ownOrder = helpers.movedOrder(order, id, up);
            changed('Block moved.');
          }, function (error) {
            var stored = isConflict(error) && typeof error.answer.storedValue === 'string'
              ? error.answer.storedValue.split(',') : null;
            var own = stored && !again ? helpers.orderAfterOwnAdds(order, stored, ownAdds) : null;
            if (!own) {
              blockRefused(error);
              return;
            }
            // The stored order differs from the page's only by the blocks
            // the page added itself.
            ownOrder = own;
            ownAdds = [];
            return attempt(own, true);
          });
        }
        return attempt(ownOrder || shownBlockOrder(), false);
      });
    }
    // Adds and deletions go in line with the moves.
    function inLine(work) {
      moves = moves.then(work);
    }
    function add(before, chosen) {
      inLine(function () {
        return run(before ? 'insert-block-before' : 'insert-block-after', withTemplate({ targetBlockId: id }), chosen,
          'Block added.').then(function (made) {
          if (made) ownAdds.push({ target: id, before: before });
        });
      });
    }
    var controls = [
      button('Move up', function () { move(true); }, { 'data-qd': 'move-up' }),
      button('Move down', function () { move(false); }, { 'data-qd': 'move-down' }),
      button('Add above', function () {
        libraryDialog('Add a block above', function (chosen) { add(true, chosen); });
      }, { 'data-qd': 'add-above' }),
      button('Add below', function () {
        libraryDialog('Add a block below', function (chosen) { add(false, chosen); });
      }, { 'data-qd': 'add-below' }),
      button('Replace', function () {
        // The library block shown here: a block replaced elsewhere meanwhile
        // is not replaced again unseen.
        var shown = shownBlockName(id);
        libraryDialog('Replace this block', function (chosen) {
          var params = { targetBlockId: id };
          if (shown) params.startBlockName = shown;
          run('replace-block', params, chosen, 'Block replaced.').then(function (made) {
            if (made) ownNames[id] = chosen.blockName;
          });
        });
      }, { 'data-qd': 'replace' }),
      button('Delete', function () {
        if (!window.confirm('Delete this block from the page template?')) return;
        // The block the page shows: one replaced elsewhere meanwhile is not deleted unseen.
        var params = { blockId: id };
        if (shownBlockName(id)) params.startBlockName = shownBlockName(id);
        inLine(function () {
          var order = ownOrder || shownBlockOrder();
          return run('delete-block', params, undefined, 'Block deleted.').then(function (made) {
            if (made) ownOrder = order.filter(function (other) { return other !== id; });
          });
        });
      }, { 'data-qd': 'delete' })
    ];
    // Only what the page shows nothing of is restored, named as shown so
    // (startValue null): an element changed elsewhere since is not reset.
    var removed = helpers.removableEntries(block.getAttribute('data-removable-names')).filter(function (entry) {
      return !block.querySelector('[data-name="' + entry.dataName + '"]');
    });
    if (removed.length) {
      controls.push(button('Restore removed', function () {
        var names = removed.map(function (entry) {
          return { dataName: entry.dataName, dataScope: entry.dataScope, startValue: null };
        });
        run('reset-deleted-elements', { blockId: id, sourceFile: sourceFile }, names, 'Elements restored.');
      }, { 'data-qd': 'restore' }));
    }
    return el('div', { class: 'qd-block-controls', role: 'group', 'aria-label': 'Block' }, controls);
  }

  function setDesigning(on) {
    document.querySelectorAll('.qd-block-controls, .qd-block--empty').forEach(function (node) { node.remove(); });
    document.body.classList.toggle('qd-designing', on);
    if (!on) return;
    if (!pageTemplateId) {
      say('This page is not built from blocks.');
      return;
    }
    document.querySelectorAll('[data-block-id]').forEach(function (block) {
      if (block.parentElement && block.parentElement.closest('[data-block-id]')) return;
      block.classList.add('qd-block');
      block.insertBefore(blockControls(block), block.firstChild);
    });
    showEmptyBlocks();
  }

  // The server marks where each stored block of the template begins
  // ("qd-block:<id>:<library name>"), in the stored order as the page was
  // built.
  function blockMarkers() {
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_COMMENT);
    var markers = [];
    while (walker.nextNode()) {
      var match = /^qd-block:(\d+):?([\w.-]*)$/.exec(walker.currentNode.nodeValue.trim());
      if (match) markers.push({ node: walker.currentNode, id: match[1], name: match[2] });
    }
    return markers;
  }

  // The ids of the template's blocks in the order this page shows them.
  function shownBlockOrder() {
    return blockMarkers().map(function (marker) { return marker.id; });
  }

  // The order the page's own moves made since it was loaded (null: none),
  // and the library blocks its own replacements put in: the page shows them
  // once it loads again. Moves go one after the other.
  var ownOrder = null;
  var ownNames = {};
  // The blocks the page's own Add above/below put in ({ target, before }):
  // the page does not know their ids until it loads again.
  var ownAdds = [];
  var moves = Promise.resolve();

  // The library block the page shows as the block.
  function shownBlockName(id) {
    if (Object.prototype.hasOwnProperty.call(ownNames, id)) return ownNames[id];
    var shown = blockMarkers().filter(function (marker) { return marker.id === id; })[0];
    return shown ? shown.name : '';
  }

  // A block that renders nothing on this page gets a stand-in, so that it can
  // still be moved, replaced or deleted.
  function showEmptyBlocks() {
    document.querySelectorAll('.qd-block--empty').forEach(function (node) { node.remove(); });
    blockMarkers().forEach(function (marker) {
      if (document.querySelector('[data-block-id="' + marker.id + '"]')) return;
      var name = marker.name.replace(/^_block_\d+_/, '').replace(/\.html$/i, '').replace(/_/g, ' ');
      var standIn = el('div', { class: 'qd-block qd-block--empty', 'data-qd-block-id': marker.id }, [
        el('p', { class: 'qd-block__note', text: 'The block "' + (name || marker.id) + '" shows nothing on this page.' })
      ]);
      standIn.insertBefore(blockControls(standIn), standIn.firstChild);
      marker.node.parentNode.insertBefore(standIn, marker.node.nextSibling);
    });
  }

  // --- Styles ---------------------------------------------------------------------
  function selectorOf(node) {
    if (node.hasAttribute('data-block-id')) return '';
    var className = Array.prototype.find.call(node.classList, function (name) { return name.indexOf('qd-') !== 0; });
    return className ? ' .' + className : '';
  }

  // What the theme gives the element now, shown as a hint in empty fields.
  function themeValues(node) {
    var computed = window.getComputedStyle(node);
    var values = {};
    helpers.STYLE_FIELDS.forEach(function (info) {
      if (info.css) values[info.name] = computed.getPropertyValue(info.css);
    });
    return values;
  }

  // "#rrggbb" of a colour the browser understands, for the colour picker.
  function hexOf(value) {
    var probe = document.createElement('span');
    probe.style.color = value;
    if (!probe.style.color) return '';
    document.body.appendChild(probe);
    var parts = /(\d+),\s*(\d+),\s*(\d+)/.exec(window.getComputedStyle(probe).color) || [];
    probe.remove();
    if (!parts.length) return '';
    return '#' + parts.slice(1, 4).map(function (part) { return ('0' + Number(part).toString(16)).slice(-2); }).join('');
  }

  function styleInput(row) {
    var input = el('input', { type: 'text', name: row.name, placeholder: row.hint || '' });
    input.value = row.value;
    if (row.kind !== 'colour') return field(row.label, input);
    var picker = el('input', { type: 'color', 'aria-label': row.label + ' picker', 'data-qd-picker': row.name });
    picker.value = hexOf(row.value || row.hint) || '#000000';
    picker.addEventListener('input', function () { input.value = picker.value; input.removeAttribute('aria-invalid'); });
    input.addEventListener('input', function () {
      var hex = helpers.isColour(input.value) ? hexOf(input.value) : '';
      if (hex) picker.value = hex;
      input.removeAttribute('aria-invalid');
    });
    return field(row.label, el('span', { class: 'qd-colour' }, [input, picker]));
  }

  // The dialog shows every field the element has, so that saving one field
  // keeps the others: the element's style is stored as a whole.
  function styleDialog(node) {
    var blockId = blockOf(node);
    var cssSelector = selectorOf(node);
    var stored = {};
    var form = el('div', { class: 'qd-style-fields' });
    var message = el('p', { class: 'qd-status qd-status--error', role: 'alert' });
    form.addEventListener('input', function () { message.textContent = ''; });
    var dialog = openDialog('Style of this element', el('div', {}, [form, message]), [button('Save', function () {
      var shown = {};
      form.querySelectorAll('input[type="text"]').forEach(function (input) { shown[input.name] = input.value; });
      var result = helpers.styleFieldsToSave(stored, shown);
      if (result.refused.length) {
        result.refused.forEach(function (name) {
          form.querySelector('input[name="' + name + '"]').setAttribute('aria-invalid', 'true');
        });
        message.textContent = 'Not saved: not a colour: ' + result.refused.map(function (name) {
          return form.querySelector('input[name="' + name + '"]').closest('.qd-field').firstChild.textContent;
        }).join(', ');
        return;
      }
      // With the fields the dialog started from: a style changed elsewhere
      // meanwhile is not replaced unseen.
      api('set-element-style', withShownBlock({}, blockId), { blockId: Number(blockId), cssSelector: cssSelector,
        styleFields: result.fields, startValue: stored })
        .then(function () { dialog.close(); changed('Style saved.'); }, function (error) {
          message.textContent = 'Not saved: ' + error.message;
          if (isBlockReplaced(error)) {
            message.textContent += '. Cancel, then reload the page to style the block that is stored now.';
            return;
          }
          if (!isConflict(error)) return;
          // Saving again stores this style over the one stored now.
          stored = error.answer.storedValue || {};
          message.textContent += '. Save again to store yours over it, or Cancel.';
        });
    }, { 'data-qd': 'save' })]);
    dialog.setAttribute('data-qd-loading', 'true');
    apiJson('get-element-style', { blockId: blockId, cssSelector: cssSelector }).then(function (style) {
      stored = (style && style.styleFields) || {};
    }).catch(failed).then(function () {
      var theme = themeValues(node);
      helpers.styleFieldsToShow(stored, theme).forEach(function (row) { form.appendChild(styleInput(row)); });
      dialog.removeAttribute('data-qd-loading');
    });
  }

  document.addEventListener('click', function (event) {
    var target = event.target;
    if (!target.closest || target.closest('.qd-toolbar, .qd-dialog, .qd-block-controls')) return;
    if (state.editing) {
      var picture = target.closest('[data-name][data-type="image"]');
      if (picture) {
        event.preventDefault();
        pictureDialog(picture);
        return;
      }
      if (target.closest('[contenteditable]')) event.preventDefault();
    }
    if (state.styling) {
      var stylable = target.closest('[data-stylable="true"]');
      if (stylable && blockOf(stylable)) {
        event.preventDefault();
        styleDialog(stylable);
      }
    }
  }, true);

  function isConflict(error) {
    return error.status === 409 && !!error.answer && !!error.answer.conflict;
  }

  // A change refused because its block was replaced elsewhere meanwhile.
  function isBlockReplaced(error) {
    return error.status === 409 && !!error.answer && !!error.answer.blockReplaced;
  }

  // --- Page template and site settings -----------------------------------------
  function templateDialog() {
    var call = isContentPage ? 'content' : 'directory';
    var list = el('div', { class: 'qd-templates', role: 'radiogroup' });
    var message = el('p', { class: 'qd-status qd-status--error', role: 'alert' });
    // The template the page was built with: a choice made elsewhere meanwhile
    // is not replaced unseen.
    var start = pageTemplate;
    var dialog = openDialog(isContentPage ? 'Page template of this document' : 'Page template of this folder',
      el('div', {}, [list, message]), [
      button('Save', function () {
        var chosen = list.querySelector('input:checked');
        if (!chosen) return;
        var params = { sourceFile: sourceFile, startTemplate: start };
        params[call + 'Template'] = chosen.value;
        api('set-' + call + '-template', params).then(function () { dialog.close(); changed('Template chosen.'); },
          function (error) {
            message.textContent = 'Not saved: ' + error.message;
            if (!isConflict(error)) return;
            // Saving again stores this choice over the one stored now.
            start = typeof error.answer.storedValue === 'string' ? error.answer.storedValue : '';
            message.textContent += '. Save again to store yours over it, or Cancel.';
          });
      }, { 'data-qd': 'save' })
    ]);
    list.addEventListener('change', function () { message.textContent = ''; });
    apiJson('get-' + call + '-templates', { sourceFile: sourceFile }).then(function (templates) {
      (templates || []).forEach(function (info) {
        var input = el('input', { type: 'radio', name: 'qd-template', value: info.relativePath });
        if (info.relativePath === pageTemplate) input.checked = true;
        var preview = el('div', { class: 'qd-library__preview', 'aria-hidden': 'true' });
        preview.innerHTML = info.previewHtml || '';
        list.appendChild(el('label', { class: 'qd-template' }, [input, el('span', { text: info.displayName || info.relativePath }), preview]));
      });
    }).catch(failed);
  }

  function settingsDialog() {
    apiJson('get-site-settings').then(function (categories) {
      var byName = {};
      (categories || []).forEach(function (category) { byName[category.category] = category; });
      var general = byName['General'] || {};
      var content = byName['Content Template'] || {};
      var directory = byName['Directory Template'] || {};
      var code = byName['Page Code Injection'] || {};
      function select(name, templates, current) {
        var node = el('select', { name: name }, [el('option', { value: '', text: 'Theme default' })]);
        (templates || []).forEach(function (info) {
          var option = el('option', { value: info.relativePath, text: info.displayName || info.relativePath });
          if (info.relativePath === current) option.selected = true;
          node.appendChild(option);
        });
        return node;
      }
      var avatar = el('input', { type: 'text', name: 'defaultAuthorAvatar' });
      avatar.value = general.defaultAuthorAvatar || '';
      var contentSelect = select('globalContentTemplate', content.contentTemplates, content.globalContentTemplate);
      var directorySelect = select('globalDirectoryTemplate', directory.directoryTemplates, directory.globalDirectoryTemplate);
      var codes = {};
      ['codeAfterHeadStart', 'codeBeforeHeadEnd', 'codeAfterBodyStart', 'codeBeforeBodyEnd'].forEach(function (name) {
        codes[name] = el('textarea', { name: name, rows: '2', spellcheck: 'false' });
        codes[name].value = code[name] || '';
      });
      // The values as the dialog shows them, by name; saved with the ones it
      // started from, so that a value changed elsewhere meanwhile is not
      // replaced unseen.
      function shownValues() {
        var values = { defaultAuthorAvatar: avatar.value.trim(), globalContentTemplate: contentSelect.value,
          globalDirectoryTemplate: directorySelect.value };
        Object.keys(codes).forEach(function (name) { values[name] = codes[name].value; });
        return values;
      }
      function asSettings(values) {
        return [
          { category: 'General', defaultAuthorAvatar: values.defaultAuthorAvatar || '' },
          { category: 'Content Template', globalContentTemplate: values.globalContentTemplate || '', contentTemplates: [] },
          { category: 'Directory Template', globalDirectoryTemplate: values.globalDirectoryTemplate || '',
            directoryTemplates: [] },
          { category: 'Page Code Injection', codeAfterHeadStart: values.codeAfterHeadStart || '',
            codeBeforeHeadEnd: values.codeBeforeHeadEnd || '', codeAfterBodyStart: values.codeAfterBodyStart || '',
            codeBeforeBodyEnd: values.codeBeforeBodyEnd || '' }
        ];
      }
      var start = { defaultAuthorAvatar: general.defaultAuthorAvatar || '',
        globalContentTemplate: content.globalContentTemplate || '',
        globalDirectoryTemplate: directory.globalDirectoryTemplate || '' };
      Object.keys(codes).forEach(function (name) { start[name] = code[name] || ''; });
      var message = el('p', { class: 'qd-status qd-status--error', role: 'alert' });
      var dialog = openDialog('Site settings', el('div', {}, [
        field('Default author picture', avatar),
        field('Template of documents', contentSelect),
        field('Template of folders', directorySelect),
        field('Code after <head>', codes.codeAfterHeadStart),
        field('Code before </head>', codes.codeBeforeHeadEnd),
        field('Code after <body>', codes.codeAfterBodyStart),
        field('Code before </body>', codes.codeBeforeBodyEnd),
        message
      ]), [button('Save', function () {
        var body = { settings: asSettings(shownValues()), startValue: asSettings(start) };
        api('set-site-settings', {}, body).then(function () { dialog.close(); changed('Settings saved.'); }, function (error) {
          failed(error);
          message.textContent = 'Not saved: ' + error.message;
          if (!isConflict(error)) return;
          // Saving again stores these settings over the ones stored now.
          start = error.answer.storedValue || {};
          message.textContent += '. Save again to store yours over it, or Cancel.';
        });
      }, { 'data-qd': 'save' })]);
    }).catch(failed);
  }

  // --- Toolbar --------------------------------------------------------------------
  var toggles = {};
  function apply() {
    Object.keys(toggles).forEach(function (name) { toggles[name].setAttribute('aria-pressed', String(state[name])); });
    document.body.classList.toggle('qd-editing', state.editing);
    document.body.classList.toggle('qd-styling', state.styling);
    setEditing(state.editing);
    setDesigning(state.designing);
  }

  function toggle(name) {
    state[name] = !state[name];
    apply();
    api('set-toolbar-state', { designing: state.designing, editing: state.editing, styling: state.styling })
      .catch(failed);
  }

  var toolbar = el('div', { class: 'qd-toolbar', role: 'toolbar', 'aria-label': 'Site designer' });
  [['editing', 'Edit'], ['designing', 'Blocks'], ['styling', 'Style']].forEach(function (entry) {
    toggles[entry[0]] = button(entry[1], function () { toggle(entry[0]); }, { 'aria-pressed': 'false', 'data-qd': entry[0] });
    toolbar.appendChild(toggles[entry[0]]);
  });
  if ((isContentPage || isDirectoryPage) && sourceFile)
    toolbar.appendChild(button('Template', templateDialog, { 'data-qd': 'template' }));
  toolbar.appendChild(button('Settings', settingsDialog, { 'data-qd': 'settings' }));
  toolbar.appendChild(status);
  toolbar.appendChild(waiting);
  toolbar.appendChild(conflict);
  toolbar.appendChild(blockRefusal);

  if (script && script.src) {
    document.head.appendChild(el('link', { rel: 'stylesheet', href: script.src.replace(/plugins\/designer\.js(\?.*)?$/, 'styles/designer.css') }));
  }
  document.body.appendChild(toolbar);
  // Room below the page's end, so that the last block and its controls can be
  // scrolled clear of the toolbar.
  var spacer = el('div', { class: 'qd-spacer', 'aria-hidden': 'true' });
  document.body.appendChild(spacer);
  function keepClearOfToolbar() {
    spacer.style.height = (toolbar.offsetHeight + 32) + 'px';
  }
  keepClearOfToolbar();
  if (window.ResizeObserver) new ResizeObserver(keepClearOfToolbar).observe(toolbar);
  apiJson('get-toolbar-state').then(function (saved) {
    if (saved) {
      state.designing = !!saved.designing;
      state.editing = !!saved.editing;
      state.styling = !!saved.styling;
    }
    apply();
  }).catch(function () { apply(); }).then(offerKeptTexts);
})();
