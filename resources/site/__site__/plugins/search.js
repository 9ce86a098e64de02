/* Site search over the index that every generation writes: lunr-documents.json
 * holds {path, title, content} per listed document, lunr-timestamp.txt the time
 * of the generation (used so that a browser never searches a stale copy).
 * Every word of the query must occur in the title or the text; a match in the
 * title counts most. Matching is by substring, so it also works for scripts
 * written without spaces between words. */
(function () {
  'use strict';

  var MAX_RESULTS = 50;
  var SNIPPET_RADIUS = 90;

  function normalise(text) {
    return text.toLocaleLowerCase();
  }

  function queryTerms(query) {
    var terms = [];
    normalise(query).split(/\s+/).forEach(function (term) {
      if (term && terms.indexOf(term) < 0) terms.push(term);
    });
    return terms;
  }

  function countOccurrences(haystack, term, limit) {
    var count = 0;
    var at = haystack.indexOf(term);
    while (at >= 0 && count < limit) {
      count += 1;
      at = haystack.indexOf(term, at + term.length);
    }
    return count;
  }

  function score(doc, terms) {
    var total = 0;
    for (var i = 0; i < terms.length; i++) {
      var inTitle = doc.titleKey.indexOf(terms[i]) >= 0;
      var inText = countOccurrences(doc.contentKey, terms[i], 10);
      if (!inTitle && inText === 0) return 0;
      total += (inTitle ? 10 : 0) + inText;
    }
    return total;
  }

  function appendMarked(parent, text, terms) {
    var lower = normalise(text);
    var pos = 0;
    while (pos < text.length) {
      var best = -1;
      var bestTerm = '';
      terms.forEach(function (term) {
        var at = lower.indexOf(term, pos);
        if (at >= 0 && (best < 0 || at < best)) { best = at; bestTerm = term; }
      });
      if (best < 0) break;
      parent.appendChild(document.createTextNode(text.slice(pos, best)));
      var mark = document.createElement('mark');
      mark.textContent = text.slice(best, best + bestTerm.length);
      parent.appendChild(mark);
      pos = best + bestTerm.length;
    }
    parent.appendChild(document.createTextNode(text.slice(pos)));
  }

  function snippet(doc, terms) {
    var first = -1;
    terms.forEach(function (term) {
      var at = doc.contentKey.indexOf(term);
      if (at >= 0 && (first < 0 || at < first)) first = at;
    });
    if (first < 0) first = 0;
    var text = doc.content;
    var start = Math.max(0, first - SNIPPET_RADIUS);
    var end = Math.min(text.length, first + SNIPPET_RADIUS * 2);
    // Cut between words, never inside one (the match itself is kept whole).
    if (start > 0 && !/\s/.test(text.charAt(start - 1))) {
      var nextBlank = text.slice(start, first).search(/\s/);
      start = nextBlank >= 0 ? start + nextBlank + 1 : first;
    }
    if (end < text.length && !/\s/.test(text.charAt(end))) {
      var lastBlank = text.slice(first, end).search(/\s\S*$/);
      if (lastBlank > 0) end = first + lastBlank;
    }
    return (start > 0 ? '…' : '') + text.slice(start, end).trim() + (end < text.length ? '…' : '');
  }

  function pageLink(root, path) {
    return root.replace(/\/$/, '') + '/' + path.replace(/^\//, '');
  }

  function load(results) {
    var indexUrl = results.getAttribute('data-search-index');
    var stampUrl = results.getAttribute('data-search-stamp');
    return fetch(stampUrl, { cache: 'no-cache' })
      .then(function (response) { return response.ok ? response.text() : ''; })
      .catch(function () { return ''; })
      .then(function (stamp) {
        var url = indexUrl + (stamp ? '?v=' + encodeURIComponent(stamp.trim()) : '');
        return fetch(url);
      })
      .then(function (response) {
        if (!response.ok) throw new Error('HTTP ' + response.status);
        return response.json();
      })
      .then(function (entries) {
        return entries.map(function (entry) {
          // Titles and texts are plain text already: shown as they are.
          var title = entry.title || entry.path || '';
          var content = (entry.content || '').replace(/\s+/g, ' ').trim();
          return {
            path: entry.path || '',
            title: title,
            content: content,
            titleKey: normalise(title),
            contentKey: normalise(content)
          };
        });
      });
  }

  function show(results, status, docs, query) {
    var terms = queryTerms(query);
    results.textContent = '';
    if (terms.length === 0) {
      status.textContent = 'Type one or more words to search ' + docs.length + ' documents.';
      return;
    }
    var root = results.getAttribute('data-root') || '.';
    var found = docs
      .map(function (doc) { return { doc: doc, score: score(doc, terms) }; })
      .filter(function (hit) { return hit.score > 0; })
      .sort(function (a, b) { return b.score - a.score; });

    status.textContent = found.length === 0
      ? 'No document contains “' + query + '”.'
      : found.length + (found.length === 1 ? ' document matches ' : ' documents match ') + '“' + query + '”.';

    found.slice(0, MAX_RESULTS).forEach(function (hit) {
      var item = document.createElement('li');
      var link = document.createElement('a');
      link.className = 'search-results__title';
      link.href = pageLink(root, hit.doc.path);
      appendMarked(link, hit.doc.title, terms);
      item.appendChild(link);
      var text = document.createElement('p');
      text.className = 'search-results__snippet';
      appendMarked(text, snippet(hit.doc, terms), terms);
      item.appendChild(text);
      results.appendChild(item);
    });
  }

  function start() {
    var results = document.querySelector('.search-results[data-search-index]');
    if (!results || !window.fetch) return;
    var status = document.querySelector('.search-status');
    var input = document.getElementById('search-page-input');
    var query = new URLSearchParams(location.search).get('q') || '';
    if (input) input.value = query;
    status.textContent = 'Loading the search index…';

    load(results).then(function (docs) {
      show(results, status, docs, query);
      if (!input) return;
      var timer = null;
      input.addEventListener('input', function () {
        clearTimeout(timer);
        timer = setTimeout(function () {
          show(results, status, docs, input.value);
          var url = new URL(location.href);
          url.searchParams.set('q', input.value);
          history.replaceState(null, '', url);
        }, 150);
      });
    }).catch(function () {
      status.textContent = 'The search index could not be loaded.';
    });
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
