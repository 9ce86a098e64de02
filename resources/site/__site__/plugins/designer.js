/* In-page site designer for pages served by the local site server.
 *
 * The server links this script, after plugins/designer-helpers.js and
 * site_builder_plugin, into every page it serves while a site runs; exported
 * and published sites hold neither the scripts nor links to them. Everything
 * it changes goes through the server's designer
 * calls under /__api__/; the server then rebuilds the page and the live-reload
 * socket reloads it.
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
  function api(call, params, body) {
    var query = helpers.queryString(params);
    var headers = {};
    if (config.api_token_header && config.api_token) headers[config.api_token_header] = decodeEntities(config.api_token);
    var init = { method: body === undefined ? 'GET' : 'POST', headers: headers, cache: 'no-store' };
    if (body !== undefined) {
      init.body = typeof body === 'string' ? body : JSON.stringify(body);
      headers['Content-Type'] = 'application/json';
    }
    return fetch('/__api__/' + call + (query ? '?' + query : ''), init).then(function (response) {
      return response.text().then(function (text) {
        if (!response.ok) {
          var message = text;
          try { message = JSON.parse(text).error || text; } catch (e) { /* plain text */ }
          throw new Error(message || ('status ' + response.status));
        }
        return text;
      });
    });
  }

  function apiJson(call, params) {
    return api(call, params).then(function (text) { return text ? JSON.parse(text) : null; });
  }

  // After a change the live-reload socket reloads the page once it is rebuilt;
  // without a socket the page reloads itself a little later.
  function changed(message) {
    say(message + ' The page reloads when it is rebuilt.');
    setTimeout(function () { location.reload(); }, RELOAD_FALLBACK_MS);
  }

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
    dialog.addEventListener('close', function () { dialog.remove(); });
    document.body.appendChild(dialog);
    dialog.showModal();
    return dialog;
  }

  function field(labelText, input) {
    return el('label', { class: 'qd-field' }, [el('span', { text: labelText }), input]);
  }

  // --- Editing texts and pictures ---------------------------------------------
  // The markup of each text as it was when editing began, for Escape.
  var originals = new WeakMap();

  function saveText(node) {
    var text = node.innerText.replace(/\s+/g, ' ').trim();
    if (text === node.getAttribute('data-qd-original')) return;
    node.setAttribute('data-qd-original', text);
    originals.set(node, node.innerHTML);
    var params = dataParams(node);
    api('set-data', params, blockData('string', params.dataScope, text))
      .then(function () { changed('Saved.'); }, failed);
  }

  function pictureDialog(node) {
    var params = dataParams(node);
    var image = node.tagName === 'IMG' ? node : node.querySelector('img');
    var url = el('input', { type: 'text', name: 'imageUrl', value: '' });
    var alt = el('input', { type: 'text', name: 'imageAltText', value: image ? image.getAttribute('alt') || '' : '' });
    var list = el('div', { class: 'qd-pictures' });
    var dialog;
    apiJson('get-data', params).then(function (value) {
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
        var choice = button(path + ' (' + entry.groups.join(', ') + ')', function () { url.value = path; },
          { class: 'qd-button qd-picture' });
        choice.insertBefore(el('img', { src: '/' + path.split('/').map(encodeURIComponent).join('/'), alt: '', loading: 'lazy' }),
          choice.firstChild);
        list.appendChild(choice);
      });
    }).catch(failed);
    function store(typed) {
      var imageUrl = helpers.addressForStore(typed, params.dataScope);
      api('set-data', params, blockData('image', params.dataScope, { imageUrl: imageUrl, imageAltText: alt.value }))
        .then(function () { dialog.close(); changed('Picture saved.'); }, failed);
    }
    var actions = [button('Save', function () { store(url.value.trim()); }, { 'data-qd': 'save' })];
    if (node.getAttribute('data-removable') === 'true')
      actions.push(button('Remove', function () { store(''); }, { 'data-qd': 'remove' }));
    dialog = openDialog('Picture', el('div', {}, [field('Address', url), field('Description', alt), list]), actions);
  }

  function setEditing(on) {
    document.querySelectorAll('[data-name][data-type="string"]').forEach(function (node) {
      if (on) {
        node.setAttribute('contenteditable', 'plaintext-only');
        node.setAttribute('data-qd-original', node.innerText.replace(/\s+/g, ' ').trim());
        originals.set(node, node.innerHTML);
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
    if (state.editing && node.matches && node.matches('[data-name][data-type="string"]')) saveText(node);
  });
  document.addEventListener('keydown', function (event) {
    var node = event.target;
    if (!state.editing || !node.matches || !node.matches('[data-name][data-type="string"]')) return;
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
      api(call, params, body).then(function () { changed(message); }, failed);
    }
    var controls = [
      button('Move up', function () { run('move-up-block', withTemplate({ blockId: id }), undefined, 'Block moved.'); }),
      button('Move down', function () { run('move-down-block', withTemplate({ blockId: id }), undefined, 'Block moved.'); }),
      button('Add above', function () {
        libraryDialog('Add a block above', function (chosen) {
          run('insert-block-before', withTemplate({ targetBlockId: id }), chosen, 'Block added.');
        });
      }, { 'data-qd': 'add-above' }),
      button('Add below', function () {
        libraryDialog('Add a block below', function (chosen) {
          run('insert-block-after', withTemplate({ targetBlockId: id }), chosen, 'Block added.');
        });
      }, { 'data-qd': 'add-below' }),
      button('Replace', function () {
        libraryDialog('Replace this block', function (chosen) {
          run('replace-block', { targetBlockId: id }, chosen, 'Block replaced.');
        });
      }),
      button('Delete', function () {
        if (window.confirm('Delete this block from the page template?')) run('delete-block', { blockId: id }, undefined, 'Block deleted.');
      })
    ];
    var removable = block.getAttribute('data-removable-names');
    if (removable) {
      controls.push(button('Restore removed', function () {
        var names = removable.split(',').map(function (entry) {
          var parts = entry.trim().split(':');
          return { dataName: parts[0], dataScope: parts[1] || 'templateBlock' };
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
  // ("qd-block:<id>:<library name>"). A block that renders nothing on this
  // page gets a stand-in, so that it can still be moved, replaced or deleted.
  function showEmptyBlocks() {
    document.querySelectorAll('.qd-block--empty').forEach(function (node) { node.remove(); });
    var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_COMMENT);
    var markers = [];
    while (walker.nextNode()) {
      var match = /^qd-block:(\d+):?([\w.-]*)$/.exec(walker.currentNode.nodeValue.trim());
      if (match) markers.push({ node: walker.currentNode, id: match[1], name: match[2] });
    }
    markers.forEach(function (marker) {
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
      api('set-element-style', {}, { blockId: Number(blockId), cssSelector: cssSelector, styleFields: result.fields })
        .then(function () { dialog.close(); changed('Style saved.'); }, function (error) {
          message.textContent = 'Not saved: ' + error.message;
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

  // --- Page template and site settings -----------------------------------------
  function templateDialog() {
    var call = isContentPage ? 'content' : 'directory';
    var list = el('div', { class: 'qd-templates', role: 'radiogroup' });
    var dialog = openDialog(isContentPage ? 'Page template of this document' : 'Page template of this folder', list, [
      button('Save', function () {
        var chosen = list.querySelector('input:checked');
        if (!chosen) return;
        var params = { sourceFile: sourceFile };
        params[call + 'Template'] = chosen.value;
        api('set-' + call + '-template', params).then(function () { dialog.close(); changed('Template chosen.'); }, failed);
      }, { 'data-qd': 'save' })
    ]);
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
      var dialog = openDialog('Site settings', el('div', {}, [
        field('Default author picture', avatar),
        field('Template of documents', contentSelect),
        field('Template of folders', directorySelect),
        field('Code after <head>', codes.codeAfterHeadStart),
        field('Code before </head>', codes.codeBeforeHeadEnd),
        field('Code after <body>', codes.codeAfterBodyStart),
        field('Code before </body>', codes.codeBeforeBodyEnd)
      ]), [button('Save', function () {
        var settings = [
          { category: 'General', defaultAuthorAvatar: avatar.value.trim() },
          { category: 'Content Template', globalContentTemplate: contentSelect.value, contentTemplates: [] },
          { category: 'Directory Template', globalDirectoryTemplate: directorySelect.value, directoryTemplates: [] },
          { category: 'Page Code Injection', codeAfterHeadStart: codes.codeAfterHeadStart.value,
            codeBeforeHeadEnd: codes.codeBeforeHeadEnd.value, codeAfterBodyStart: codes.codeAfterBodyStart.value,
            codeBeforeBodyEnd: codes.codeBeforeBodyEnd.value }
        ];
        api('set-site-settings', {}, settings).then(function () { dialog.close(); changed('Settings saved.'); }, failed);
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
  }).catch(function () { apply(); });
})();
