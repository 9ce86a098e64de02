/* Page behaviour of the default theme: the small-screen menu, the marks of the
 * current page, and, where the page asks for the document layout, the headings
 * list that follows the reading position. No outside code is loaded. */
(function () {
  'use strict';

  document.documentElement.classList.add('js');

  function setUpMenu() {
    var toggle = document.querySelector('.nav-toggle');
    var nav = document.getElementById('site-nav');
    if (!toggle || !nav) return;
    toggle.addEventListener('click', function () {
      var open = nav.classList.toggle('is-open');
      toggle.setAttribute('aria-expanded', open ? 'true' : 'false');
    });
    document.addEventListener('keydown', function (event) {
      if (event.key === 'Escape' && nav.classList.contains('is-open')) {
        nav.classList.remove('is-open');
        toggle.setAttribute('aria-expanded', 'false');
        toggle.focus();
      }
    });
  }

  function samePage(href) {
    try {
      var target = new URL(href, location.href);
      var strip = function (path) { return path.replace(/\.html$/i, '').replace(/\/index$/i, '/'); };
      return target.origin === location.origin && strip(target.pathname) === strip(location.pathname);
    } catch (e) {
      return false;
    }
  }

  function markCurrentLinks() {
    var crumbs = document.querySelectorAll('.breadcrumb__item');
    if (crumbs.length > 1) {
      var last = crumbs[crumbs.length - 1].querySelector('a');
      if (last) last.setAttribute('aria-current', 'page');
    }
    document.querySelectorAll('.site-nav__list a').forEach(function (link) {
      if (samePage(link.getAttribute('href'))) link.setAttribute('aria-current', 'page');
    });
  }

  function setUpDocumentLayout() {
    // The current document is brought into view inside the tree's own box,
    // never by scrolling the page: a page opens at its top, also where the
    // tree sits below the text (narrow screens).
    var current = document.querySelector('.doc-tree .is-current > a');
    var panel = current && current.closest('.doc-tree-panel');
    if (panel && panel.scrollHeight > panel.clientHeight) {
      var offset = current.getBoundingClientRect().top - panel.getBoundingClientRect().top + panel.scrollTop;
      panel.scrollTop = Math.max(0, offset - (panel.clientHeight - current.offsetHeight) / 2);
    }

    var toc = document.querySelector('.page-toc');
    if (!toc) return;
    var links = Array.prototype.slice.call(toc.querySelectorAll('a[href^="#"]'));
    if (links.length === 0) {
      toc.classList.add('is-empty');
      return;
    }
    if (!('IntersectionObserver' in window)) return;

    var byId = {};
    var headings = [];
    links.forEach(function (link) {
      var id = link.getAttribute('href').slice(1);
      var heading = document.getElementById(id);
      if (!heading) {
        try { heading = document.getElementById(decodeURIComponent(id)); } catch (e) { heading = null; }
      }
      if (heading) {
        byId[heading.id] = link;
        headings.push(heading);
      }
    });
    var visible = {};
    var observer = new IntersectionObserver(function (entries) {
      entries.forEach(function (entry) { visible[entry.target.id] = entry.isIntersecting; });
      var active = null;
      for (var i = 0; i < headings.length; i++) {
        if (visible[headings[i].id]) { active = headings[i]; break; }
      }
      if (!active) return;
      links.forEach(function (link) { link.classList.remove('is-active'); });
      byId[active.id].classList.add('is-active');
    }, { rootMargin: '0px 0px -60% 0px' });
    headings.forEach(function (heading) { observer.observe(heading); });
  }

  function start() {
    setUpMenu();
    markCurrentLinks();
    var layout = window.doc_layout_plugin;
    if (layout && layout.enabled) setUpDocumentLayout();
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
