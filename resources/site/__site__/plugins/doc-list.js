/* Further pages of the document lists. The first page is part of the HTML; the
 * others are the JSON list files written beside the pages:
 * document-list-N.json at the site root for the whole site, and
 * <folder>/descendant-list-N.json for the documents below a folder. */
(function () {
  'use strict';

  function isAbsolute(url) {
    return /^[a-z][a-z0-9+.-]*:/i.test(url) || url.charAt(0) === '/';
  }

  function joinRoot(root, path) {
    if (!path || isAbsolute(path)) return path || '';
    return (root ? root.replace(/\/$/, '') + '/' : '') + path.replace(/^\//, '');
  }

  function element(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text) node.textContent = text;
    return node;
  }

  function metaLine(entry, withAuthor) {
    var meta = element('p', 'doc-meta');
    var parts = [withAuthor ? entry.authorName : null, entry.creationDate, entry.readingTime];
    parts.forEach(function (part) {
      if (part) meta.appendChild(element('span', 'doc-meta__item', part));
    });
    return meta;
  }

  function titleLink(entry, href, className) {
    var heading = element('h2', className);
    var link = element('a', null, entry.title || entry.outputPathRelativeToRoot);
    link.href = href;
    heading.appendChild(link);
    return heading;
  }

  function renderEntry(entry, style, root, imagesFromRoot) {
    var href = joinRoot(root, entry.outputPathRelativeToRoot);
    var article;
    if (style === 'row') {
      article = element('article', 'doc-row');
      article.appendChild(titleLink(entry, href, 'doc-row__title'));
      article.appendChild(metaLine(entry, false));
      return article;
    }
    article = element('article', 'doc-card');
    if (entry.thumbnailUrl) {
      var media = element('a', 'doc-card__media');
      media.href = href;
      media.tabIndex = -1;
      media.setAttribute('aria-hidden', 'true');
      var img = element('img');
      img.src = imagesFromRoot ? joinRoot(root, entry.thumbnailUrl) : entry.thumbnailUrl;
      img.alt = entry.title || '';
      img.loading = 'lazy';
      media.appendChild(img);
      article.appendChild(media);
    }
    var body = element('div', 'doc-card__body');
    body.appendChild(titleLink(entry, href, 'doc-card__title'));
    body.appendChild(metaLine(entry, true));
    if (entry.contentSummary) body.appendChild(element('p', 'doc-card__summary', entry.contentSummary));
    article.appendChild(body);
    return article;
  }

  function setUpList(list) {
    var pageCount = parseInt(list.getAttribute('data-page-count'), 10) || 0;
    if (pageCount < 2 || !window.fetch) return;

    var root = list.getAttribute('data-root') || '.';
    var style = list.getAttribute('data-item-style') || 'card';
    var kind = list.getAttribute('data-list');
    var urlOf;
    // Entries of the site-wide list carry image paths from the site root; the
    // folder lists are written for their folder page, which shows them.
    var imagesFromRoot = kind !== 'descendant';
    if (kind === 'descendant') {
      var folderPage = (list.getAttribute('data-folder-page') || '').replace(/\.html$/i, '');
      // The lists lie in the folder's own output folder, whose name keeps the
      // dots that the page name turns into hyphens: a link of the list to one
      // of the folder's documents starts with that name.
      var link = list.querySelector('a[href]');
      var href = link ? link.getAttribute('href') || '' : '';
      if (href.indexOf('/') > 0 && !isAbsolute(href) && href.indexOf('../') !== 0) {
        folderPage = folderPage.substring(0, folderPage.lastIndexOf('/') + 1) + href.substring(0, href.indexOf('/'));
      }
      urlOf = function (n) { return joinRoot(root, folderPage + '/descendant-list-' + n + '.json'); };
    } else {
      urlOf = function (n) { return joinRoot(root, 'document-list-' + n + '.json'); };
    }

    var next = 2;
    var wrapper = element('p', 'doc-list-more');
    var button = element('button', 'button', 'Show more');
    button.type = 'button';
    wrapper.appendChild(button);
    list.parentNode.insertBefore(wrapper, list.nextSibling);

    button.addEventListener('click', function () {
      button.disabled = true;
      fetch(urlOf(next))
        .then(function (response) {
          if (!response.ok) throw new Error('HTTP ' + response.status);
          return response.json();
        })
        .then(function (entries) {
          var first = null;
          entries.forEach(function (entry) {
            var node = renderEntry(entry, style, root, imagesFromRoot);
            if (!first) first = node;
            list.appendChild(node);
          });
          next += 1;
          if (first) {
            var link = first.querySelector('h2 a');
            if (link) link.focus();
          }
          if (next > pageCount) wrapper.remove();
          else button.disabled = false;
        })
        .catch(function () {
          wrapper.textContent = 'The next page of the list could not be loaded.';
        });
    });
  }

  function start() {
    document.querySelectorAll('.doc-list[data-list]').forEach(setUpList);
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
