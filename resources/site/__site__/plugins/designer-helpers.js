/* Pure helpers of the in-page site designer (plugins/designer.js): how query
 * values travel, which style fields a dialog shows and saves, which library
 * blocks fit a page, and how picture addresses are shown and stored. They
 * touch neither the page nor the network, so they run anywhere a JavaScript
 * engine does. Loaded right before designer.js, only on pages the local site
 * server serves. */
(function (root) {
  'use strict';

  // Every value is percent-encoded (a blank is %20, never "+"); the server
  // decodes percent-encoding and nothing else.
  function queryString(params) {
    return Object.keys(params || {}).filter(function (name) {
      return params[name] !== undefined && params[name] !== null;
    }).map(function (name) {
      return encodeURIComponent(name) + '=' + encodeURIComponent(String(params[name]));
    }).join('&');
  }

  // Every field an element style can hold, in the order the dialog lists
  // them. "common" fields are always shown; the others when they hold a value.
  var STYLE_FIELDS = [
    { name: 'width', label: 'Width', kind: 'length', common: true },
    { name: 'height', label: 'Height', kind: 'length' },
    { name: 'minWidth', label: 'Minimum width', kind: 'length' },
    { name: 'minHeight', label: 'Minimum height', kind: 'length', common: true },
    { name: 'maxWidth', label: 'Maximum width', kind: 'length', common: true },
    { name: 'maxHeight', label: 'Maximum height', kind: 'length' },
    { name: 'textColor', label: 'Text colour', kind: 'colour', common: true, css: 'color' },
    { name: 'textSize', label: 'Text size', kind: 'length', common: true, css: 'font-size' },
    { name: 'textWeight', label: 'Text weight', kind: 'text', common: true, css: 'font-weight' },
    { name: 'backgroundColor', label: 'Background colour', kind: 'colour', common: true, css: 'background-color' },
    { name: 'backgroundLinearGradient', label: 'Background gradient colour', kind: 'colour' },
    { name: 'backgroundImage', label: 'Background picture', kind: 'picture', common: true },
    { name: 'overlayColor', label: 'Overlay colour', kind: 'colour' },
    { name: 'overlayOpacity', label: 'Overlay opacity', kind: 'text' },
    { name: 'borderWidth', label: 'Border width', kind: 'length', common: true },
    { name: 'borderColor', label: 'Border colour', kind: 'colour', common: true },
    { name: 'borderTopWidth', label: 'Top border width', kind: 'length' },
    { name: 'borderTopColor', label: 'Top border colour', kind: 'colour' },
    { name: 'borderRightWidth', label: 'Right border width', kind: 'length' },
    { name: 'borderRightColor', label: 'Right border colour', kind: 'colour' },
    { name: 'borderBottomWidth', label: 'Bottom border width', kind: 'length' },
    { name: 'borderBottomColor', label: 'Bottom border colour', kind: 'colour' },
    { name: 'borderLeftWidth', label: 'Left border width', kind: 'length' },
    { name: 'borderLeftColor', label: 'Left border colour', kind: 'colour' }
  ];

  var NAMED_COLOURS = ('aliceblue antiquewhite aqua aquamarine azure beige bisque black blanchedalmond blue ' +
    'blueviolet brown burlywood cadetblue chartreuse chocolate coral cornflowerblue cornsilk crimson cyan ' +
    'darkblue darkcyan darkgoldenrod darkgray darkgreen darkgrey darkkhaki darkmagenta darkolivegreen ' +
    'darkorange darkorchid darkred darksalmon darkseagreen darkslateblue darkslategray darkslategrey ' +
    'darkturquoise darkviolet deeppink deepskyblue dimgray dimgrey dodgerblue firebrick floralwhite ' +
    'forestgreen fuchsia gainsboro ghostwhite gold goldenrod gray grey green greenyellow honeydew hotpink ' +
    'indianred indigo ivory khaki lavender lavenderblush lawngreen lemonchiffon lightblue lightcoral ' +
    'lightcyan lightgoldenrodyellow lightgray lightgreen lightgrey lightpink lightsalmon lightseagreen ' +
    'lightskyblue lightslategray lightslategrey lightsteelblue lightyellow lime limegreen linen magenta ' +
    'maroon mediumaquamarine mediumblue mediumorchid mediumpurple mediumseagreen mediumslateblue ' +
    'mediumspringgreen mediumturquoise mediumvioletred midnightblue mintcream mistyrose moccasin navajowhite ' +
    'navy oldlace olive olivedrab orange orangered orchid palegoldenrod palegreen paleturquoise ' +
    'palevioletred papayawhip peru pink plum powderblue purple rebeccapurple red rosybrown royalblue ' +
    'saddlebrown salmon sandybrown seagreen seashell sienna silver skyblue slateblue slategray slategrey snow ' +
    'springgreen steelblue tan teal thistle tomato transparent turquoise violet wheat white whitesmoke yellow ' +
    'yellowgreen').split(' ');

  var HEX_COLOUR = /^#(?:[0-9a-f]{3}|[0-9a-f]{4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;
  var NUMBER = '\\s*[+-]?(?:\\d+\\.?\\d*|\\.\\d+)%?\\s*';
  var FUNCTION_COLOUR = new RegExp('^(?:rgba?|hsla?)\\((?:' + NUMBER + ',){2}' + NUMBER + '(?:,' + NUMBER + ')?\\)$', 'i');

  // A CSS colour: #rgb, #rgba, #rrggbb, #rrggbbaa, rgb()/rgba()/hsl()/hsla()
  // with comma-separated numbers, or a colour name.
  function isColour(value) {
    var text = String(value === undefined || value === null ? '' : value).trim();
    return HEX_COLOUR.test(text) || FUNCTION_COLOUR.test(text) || NAMED_COLOURS.indexOf(text.toLowerCase()) >= 0;
  }

  function fieldInfo(name) {
    for (var i = 0; i < STYLE_FIELDS.length; ++i) {
      if (STYLE_FIELDS[i].name === name) return STYLE_FIELDS[i];
    }
    return null;
  }

  function own(object, name) {
    return !!object && Object.prototype.hasOwnProperty.call(object, name);
  }

  // The rows of the style dialog: the common fields and every field the
  // element has stored, each with its stored value and, as a hint, the value
  // the theme gives the element now.
  function styleFieldsToShow(stored, theme) {
    return STYLE_FIELDS.filter(function (info) {
      return info.common || (own(stored, info.name) && String(stored[info.name]) !== '');
    }).map(function (info) {
      return {
        name: info.name,
        label: info.label,
        kind: info.kind,
        value: !own(stored, info.name) ? '' : info.kind === 'picture' ? addressForUser(stored[info.name], 'style')
          : String(stored[info.name]),
        hint: own(theme, info.name) ? String(theme[info.name]) : ''
      };
    });
  }

  // The style to send after the dialog: every stored field, with the values
  // the dialog shows laid over them (an emptied field goes). A colour field
  // that holds no colour is refused: "refused" names it and nothing is sent.
  // A picture is stored against the site root, as pictures of blocks are, so
  // that pages in sub-folders find it too.
  function styleFieldsToSave(stored, shown) {
    var fields = {};
    var refused = [];
    Object.keys(stored || {}).forEach(function (name) {
      if (fieldInfo(name) && String(stored[name]) !== '') fields[name] = String(stored[name]);
    });
    Object.keys(shown || {}).forEach(function (name) {
      var info = fieldInfo(name);
      if (!info) return;
      var value = String(shown[name] === undefined || shown[name] === null ? '' : shown[name]).trim();
      if (!value) {
        delete fields[name];
        return;
      }
      if (info.kind === 'colour' && !isColour(value)) refused.push(name);
      fields[name] = info.kind === 'picture' ? addressForStore(value, 'style') : value;
    });
    return { fields: fields, refused: refused };
  }

  // Blocks that show a document or a folder render nothing elsewhere.
  // pageKind: "content", "directory" or "other" (home page, table of contents).
  function blockFitsPage(blockName, pageKind) {
    var name = String(blockName || '');
    if (/_content_\d+_or_directory_/.test(name)) return pageKind === 'content' || pageKind === 'directory';
    if (/_content_\d+_/.test(name)) return pageKind === 'content';
    if (/_directory_\d+_/.test(name)) return pageKind === 'directory';
    return true;
  }

  // Picture addresses of template values are stored relative to the page
  // through the site root's placeholder; a user sees and types them relative
  // to the site. Document values are stored as typed.
  var ROOT_PLACEHOLDER = '{{outputRootRelativeToCurrent}}/';

  function addressForUser(stored, scope) {
    var text = String(stored || '');
    if (scope === 'fileMetadata') return text;
    return text.indexOf(ROOT_PLACEHOLDER) === 0 ? text.substring(ROOT_PLACEHOLDER.length) : text;
  }

  function addressForStore(typed, scope) {
    var text = String(typed || '').trim();
    if (scope === 'fileMetadata' || !text || /^none$/i.test(text) || /^[a-z][a-z0-9+.-]*:/i.test(text) ||
        text.charAt(0) === '/' || text.charAt(0) === '#' || text.indexOf('{{') >= 0)
      return text;
    return ROOT_PLACEHOLDER + text.replace(/^\.\//, '');
  }

  // The text of an edited field as typed, from its nodes (the DOM's, or
  // anything with nodeType, data, tagName, firstChild and nextSibling):
  // the characters themselves, never as the page shows them (a
  // text-transform changes what innerText gives). A <br> and the start and
  // end of a block child that editing inserts are line breaks; a run of
  // ordinary blanks and line breaks is one blank, and the text has none at
  // its ends. A no-break space is kept, except next to an ordinary blank or
  // at either end, where the browser puts one in for a typed blank.
  var BLOCK_TAG = /^(ADDRESS|ARTICLE|ASIDE|BLOCKQUOTE|DD|DIV|DL|DT|FIGURE|FOOTER|H[1-6]|HEADER|HR|LI|OL|P|PRE|SECTION|TABLE|TR|UL)$/;

  function typedText(node) {
    var parts = [];
    // Depth first without recursion: the next node is the first child, else
    // the next sibling of the node or of its nearest ancestor that has one.
    var current = node.firstChild;
    var ancestors = [];
    while (current) {
      var block = false;
      if (current.nodeType === 3) {
        parts.push(current.data);
      } else if (current.nodeType === 1) {
        var tag = String(current.tagName).toUpperCase();
        if (tag === 'BR') parts.push('\n');
        block = BLOCK_TAG.test(tag);
        if (block) parts.push('\n');
        if (current.firstChild && tag !== 'BR') {
          ancestors.push({ node: current, block: block });
          current = current.firstChild;
          continue;
        }
        if (block) parts.push('\n');
      }
      while (!current.nextSibling && ancestors.length) {
        var up = ancestors.pop();
        if (up.block) parts.push('\n');
        current = up.node;
      }
      current = current.nextSibling;
    }
    return collapseBlanks(parts.join(''));
  }

  // A run of blanks holding any but no-break spaces is one space; the ends
  // lose their spaces. In one pass each: long runs of no-break spaces cost
  // no more than their length.
  function collapseBlanks(text) {
    var collapsed = String(text).replace(/[ \t\n\r\f\u00a0]+/g, function (run) {
      return /[ \t\n\r\f]/.test(run) ? ' ' : run;
    });
    var start = 0;
    var end = collapsed.length;
    while (start < end && (collapsed[start] === ' ' || collapsed[start] === '\u00a0'))
      ++start;
    while (end > start && (collapsed[end - 1] === ' ' || collapsed[end - 1] === '\u00a0'))
      --end;
    return collapsed.slice(start, end);
  }

  // Without a segmenter: code points, each with the joiners, variation
  // selectors, accents and skin tones that belong to it.
  function codePointRuns(text) {
    var runs = [];
    var joined = false;
    for (var i = 0; i < text.length; i++) {
      var code = text.charCodeAt(i);
      var width = code >= 0xd800 && code <= 0xdbff && i + 1 < text.length &&
        text.charCodeAt(i + 1) >= 0xdc00 && text.charCodeAt(i + 1) <= 0xdfff ? 2 : 1;
      var point = text.substr(i, width);
      var full = width === 2 ? (code - 0xd800) * 0x400 + text.charCodeAt(i + 1) - 0xdc00 + 0x10000 : code;
      i += width - 1;
      var attached = full === 0x200d || (full >= 0xfe00 && full <= 0xfe0f) || (full >= 0x300 && full <= 0x36f) ||
        (full >= 0x1f3fb && full <= 0x1f3ff);
      if (runs.length && (attached || joined)) runs[runs.length - 1] += point;
      else runs.push(point);
      joined = full === 0x200d;
    }
    return runs;
  }

  // At most `most` characters of a text as a reader counts them (an emoji
  // with its modifiers, a letter with its accents), with "…" when cut: never
  // half a character.
  function shortened(text, most) {
    var characters;
    if (typeof Intl !== 'undefined' && Intl.Segmenter) {
      characters = [];
      var segments = new Intl.Segmenter(undefined, { granularity: 'grapheme' }).segment(text);
      for (var iterator = segments[Symbol.iterator](), step = iterator.next(); !step.done; step = iterator.next())
        characters.push(step.value.segment);
    } else {
      characters = codePointRuns(text);
    }
    return characters.length > most ? characters.slice(0, most).join('') + '\u2026' : text;
  }

  // The entries of a block's "data-removable-names": "name:scope" separated
  // by commas (no scope: "templateBlock"), as {dataName, dataScope}.
  function removableEntries(text) {
    return String(text || '').split(',').map(function (entry) {
      var parts = entry.trim().split(':');
      return { dataName: parts[0], dataScope: parts[1] || 'templateBlock' };
    }).filter(function (entry) { return /^[A-Za-z][\w-]*$/.test(entry.dataName); });
  }

  // The block ids in the order a move of the block one place up (or down)
  // leaves them; the first cannot go up, the last cannot go down.
  function movedOrder(order, id, up) {
    var moved = order.slice();
    var index = moved.indexOf(id);
    var other = up ? index - 1 : index + 1;
    if (index < 0 || other < 0 || other >= moved.length) return moved;
    moved[index] = moved[other];
    moved[other] = id;
    return moved;
  }

  // The stored order of a page's blocks once it takes the page's own added
  // blocks into account: the stored order (ids), when it is the order the
  // page holds (its shown order after its own moves and deletions) with
  // just one new block next to each block the page added one above or
  // below (adds: { target: id, before: bool }); null when anything else
  // changed it, which is another page's doing.
  function orderAfterOwnAdds(order, stored, adds) {
    if (!adds || !adds.length) return null;
    var added = stored.filter(function (id) { return order.indexOf(id) < 0; });
    var kept = stored.filter(function (id) { return order.indexOf(id) >= 0; });
    if (added.length !== adds.length || kept.join(',') !== order.join(',')) return null;
    var unclaimed = added.slice();
    for (var i = 0; i < adds.length; ++i) {
      var at = stored.indexOf(adds[i].target);
      if (at < 0) return null;
      // Walks over blocks added next to the target before this one.
      var step = adds[i].before ? -1 : 1;
      var found = -1;
      for (var j = at + step; j >= 0 && j < stored.length && order.indexOf(stored[j]) < 0; j += step) {
        if (unclaimed.indexOf(stored[j]) >= 0) { found = j; break; }
      }
      if (found < 0) return null;
      unclaimed.splice(unclaimed.indexOf(stored[found]), 1);
    }
    return stored.slice();
  }

  function sameText(a, b) {
    return collapseBlanks(a === null || a === undefined ? '' : a) ===
      collapseBlanks(b === null || b === undefined ? '' : b);
  }

  // What becomes of a text kept as its page was left, on the next load of
  // the page: "not-here" (it was kept for another project or site served on
  // this address earlier), "forget" (it is what is stored), "wait" (its save
  // may still be on its way: the same run, the stored value still the one it
  // started from, and not long ago), "again" (it may be saved as it was:
  // the stored value is still the one it started from, and the page shows
  // it) or "conflict" (the stored value changed since it started: saving it
  // would go over that change, so the owner chooses, the stored value named).
  // now.site, now.token, now.time: the page's site key, run token and clock.
  function keptTextOffer(entry, stored, shown, now, pendingMs) {
    if (!entry || typeof entry.text !== 'string' || entry.site !== now.site) return 'not-here';
    if (sameText(stored, entry.text)) return 'forget';
    var startKnown = entry.start !== null && entry.start !== undefined;
    var unchangedSince = startKnown && sameText(stored, entry.start);
    if (unchangedSince && !!entry.sent && entry.token === now.token && now.time - Number(entry.time) < pendingMs)
      return 'wait';
    return unchangedSince && sameText(stored, shown) ? 'again' : 'conflict';
  }

  root.QuilloryDesignerHelpers = {
    keptTextOffer: keptTextOffer,
    orderAfterOwnAdds: orderAfterOwnAdds,
    sameText: sameText,
    removableEntries: removableEntries,
    movedOrder: movedOrder,
    typedText: typedText,
    collapseBlanks: collapseBlanks,
    shortened: shortened,
    queryString: queryString,
    STYLE_FIELDS: STYLE_FIELDS,
    isColour: isColour,
    styleFieldsToShow: styleFieldsToShow,
    styleFieldsToSave: styleFieldsToSave,
    blockFitsPage: blockFitsPage,
    addressForUser: addressForUser,
    addressForStore: addressForStore
  };
})(typeof window !== 'undefined' ? window : this);
