/* Live reload for pages served by the local site server. The server puts
 * live_reload_plugin into every page it generates; exported and published
 * pages do not have it, so this script does nothing there.
 * Messages: {"deleted", "filePath", "modified", "renamed", "renamedTo",
 * "scrollRatio"}; one with no flag set carries a new scroll position of the
 * document being edited. As the socket connects the server sends {"version"}:
 * the version of its latest build, which a page built before that build
 * (its own version is project_last_modified) missed the message of.
 *
 * Before it reloads or leaves the page it asks the page: it sends the
 * cancelable window event "quillory-reload-requested", whose detail holds
 * proceed() (the reload, or the move to the page's new address) and follows
 * (true for the move). A script that holds an open edit cancels it and
 * calls proceed() once the edit is saved or dropped; with nobody cancelling
 * the page reloads at once.
 *
 * The page tells the server when the browser hides it and shows it again
 * ({"visible": false|true}: another tab, the back/forward cache). The server
 * keeps a bounded number of page sockets; a new page takes the place of a
 * hidden one, else of the oldest page of its origin, which hears the close
 * code 4001 and listens again only once the user is back on it.
 *
 * Whether the server can be reached goes to the page as the window event
 * "quillory-server-reachability" ({reachable}): false once a socket that
 * closed does not come back (an attempt to connect again fails), true when
 * one is open again. */
(function () {
  'use strict';

  var config = window.live_reload_plugin;
  if (!config || !config.enabled || !window.WebSocket || !window.fetch) return;

  var SCROLL_KEY = 'quillory-live-reload-scroll';
  var VERSION_KEY = 'quillory-live-reload-version';
  var MAX_RETRY_DELAY = 10000;

  // Values are written into the page HTML-escaped.
  function decodeEntities(text) {
    var area = document.createElement('textarea');
    area.innerHTML = text || '';
    return area.value;
  }

  var sourceFile = decodeEntities(config.source_file);
  var builder = window.site_builder_plugin || {};
  var isDocumentPage = builder.is_content_page === 'true' || builder.is_directory_page === 'true';

  // The page name the generator gives a document or folder path relative to
  // the project folder: lower case, blanks and special characters turned into
  // hyphens, each folder name on its own; the file name loses its document
  // extension, and its dots become hyphens too.
  var DOCUMENT_EXTENSIONS = ['.md', '.mdown', '.markdown', '.mkdn', '.mkd', '.text', '.txt', '.rtxt'];
  function siteName(text) {
    var name = text.replace(/[ \t\n\r\f\v]+/g, '-').replace(/[?<>\\:*|"#%]/g, '-').replace(/-{2,}/g, '-');
    if (name.charAt(0) === '-') name = name.slice(1);
    if (name.charAt(name.length - 1) === '-') name = name.slice(0, -1);
    return name;
  }
  function pageName(path) {
    var parts = path.toLowerCase().split('/');
    var file = parts.pop();
    for (var i = 0; i < DOCUMENT_EXTENSIONS.length; i++) {
      var ext = DOCUMENT_EXTENSIONS[i];
      if (file.length >= ext.length && file.slice(-ext.length) === ext) {
        file = file.slice(0, -ext.length);
        break;
      }
    }
    file = siteName(file).replace(/\./g, '-') || '-';
    var folders = parts.map(function (part) {
      if (part === '' || part === '.' || part === '..') return part;
      var name = siteName(part);
      return name === '' || name === '.' || name === '..' ? '-' : name;
    });
    return (folders.length ? folders.join('/') + '/' : '') + file + '.html';
  }

  // The address of another page, from the address of this one: both page
  // names are relative to the site root.
  function siteAddress(newPage) {
    var own = pageName(sourceFile);
    var path;
    try {
      path = decodeURIComponent(location.pathname);
    } catch (e) {
      return null;
    }
    var ownWithoutSuffix = own.replace(/\.html$/, '');
    var base;
    if (path.slice(-own.length) === own) base = path.slice(0, -own.length);
    else if (path.slice(-ownWithoutSuffix.length) === ownWithoutSuffix) base = path.slice(0, -ownWithoutSuffix.length);
    else return null;
    return base + newPage;
  }

  function restoreScroll() {
    try {
      var saved = sessionStorage.getItem(SCROLL_KEY);
      if (saved === null) return;
      sessionStorage.removeItem(SCROLL_KEY);
      var state = JSON.parse(saved);
      if (state.path === location.pathname) window.scrollTo(0, state.y);
    } catch (e) {
      /* storage may be unavailable; the page simply starts at the top */
    }
  }

  function reload() {
    try {
      sessionStorage.setItem(SCROLL_KEY, JSON.stringify({ path: location.pathname, y: window.scrollY }));
    } catch (e) {
      /* ignore */
    }
    location.reload();
  }

  function whenNoEditIsOpen(proceed, follows) {
    var request;
    try {
      request = new CustomEvent('quillory-reload-requested',
        { cancelable: true, detail: { proceed: proceed, follows: !!follows } });
    } catch (e) {
      proceed();
      return;
    }
    if (window.dispatchEvent(request)) proceed();
  }

  function scrollTo(ratio) {
    var range = document.documentElement.scrollHeight - window.innerHeight;
    window.scrollTo(0, Math.max(0, range * ratio));
  }

  // A page older than the server's latest build reloads, once per version:
  // a page the server does not build again keeps its old version.
  function checkVersion(version) {
    if (!version || version === String(config.project_last_modified)) return;
    var mark = location.pathname + ' ' + version;
    try {
      if (sessionStorage.getItem(VERSION_KEY) === mark) return;
      sessionStorage.setItem(VERSION_KEY, mark);
    } catch (e) {
      return; // without storage a page that stays old would reload forever
    }
    whenNoEditIsOpen(reload, false);
  }

  function handle(message) {
    var update;
    try {
      update = JSON.parse(message);
    } catch (e) {
      return;
    }
    if (update.version !== undefined) {
      checkVersion(String(update.version));
      return;
    }
    if (!update.modified && !update.renamed && !update.deleted) {
      if (update.filePath === sourceFile) scrollTo(Number(update.scrollRatio) || 0);
      return;
    }
    if (isDocumentPage && update.filePath === sourceFile && (update.renamed || update.deleted)) {
      // This page's document has a new name, or is gone: follow it.
      var target = siteAddress(update.renamed ? pageName(update.renamedTo || '') : 'index.html');
      if (target) {
        whenNoEditIsOpen(function () { location.href = target; }, true);
        return;
      }
    }
    whenNoEditIsOpen(reload, false);
  }

  var REPLACED = 4001;
  var socket = null;
  var replaced = false;
  var livePort = 0;

  function tellVisibility(visible) {
    if (socket && socket.readyState === 1) socket.send(JSON.stringify({ visible: visible }));
  }

  function tellReachable(reachable) {
    try {
      window.dispatchEvent(new CustomEvent('quillory-server-reachability', { detail: { reachable: reachable } }));
    } catch (e) {
      /* a browser without CustomEvent: nobody listens */
    }
  }

  function connect(port, delay) {
    var url = 'ws://' + location.hostname + ':' + port + (config.ws_connect_path || '/updates') +
      '?sourceFile=' + encodeURIComponent(sourceFile);
    var own = new WebSocket(url);
    var opened = false;
    socket = own;
    replaced = false;
    own.addEventListener('open', function () {
      delay = 500;
      opened = true;
      tellReachable(true);
      if (document.hidden) tellVisibility(false);
    });
    own.addEventListener('message', function (event) { handle(event.data); });
    own.addEventListener('close', function (event) {
      if (socket !== own) return;
      socket = null;
      if (event.code === REPLACED) {
        // A newer page listens in this one's place: this one listens again
        // when the user comes back to it, not at once (which would push out
        // the next one).
        replaced = true;
        return;
      }
      // A socket that never opened: the server did not answer.
      if (!opened) tellReachable(false);
      setTimeout(function () { connect(port, Math.min(delay * 2, MAX_RETRY_DELAY)); }, delay);
    });
  }

  function shown() {
    if (replaced && livePort) connect(livePort, 500);
    else tellVisibility(true);
  }

  document.addEventListener('visibilitychange', function () {
    if (document.hidden) tellVisibility(false);
    else shown();
  });
  window.addEventListener('pagehide', function () { tellVisibility(false); });
  window.addEventListener('pageshow', function (event) { if (event.persisted) shown(); });
  window.addEventListener('focus', function () { if (replaced) shown(); });

  restoreScroll();
  fetch(config.ws_query_path || '/__api__/ws')
    .then(function (response) { return response.json(); })
    .then(function (answer) {
      if (answer && answer.port) {
        livePort = answer.port;
        connect(answer.port, 500);
      }
    })
    .catch(function () {
      /* no live-reload socket: the page works without it */
    });
})();
