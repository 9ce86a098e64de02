/*
 * Scrolling of the preview page: the program keeps the preview at the same
 * place as the editor by a ratio of the scrollable height (0 at the top, 1 at
 * the bottom), and learns where the reader scrolled the same way.
 */
(function (global) {
    'use strict';

    var doc = global.document;
    var lastRatio = 0;

    function scrollingElement() {
        return doc.scrollingElement || doc.documentElement || doc.body;
    }

    function scrollableHeight() {
        var element = scrollingElement();
        var viewport = global.innerHeight || element.clientHeight || 0;
        return Math.max(0, element.scrollHeight - viewport);
    }

    function clampRatio(ratio) {
        var value = Number(ratio);
        if (!isFinite(value) || value < 0)
            return 0;
        return value > 1 ? 1 : value;
    }

    // Scrolls so that the given share of the scrollable height lies above the view.
    global.scrollToRatio = function (ratio) {
        lastRatio = clampRatio(ratio);
        var top = Math.round(scrollableHeight() * lastRatio);
        global.scrollTo(0, top);
        return top;
    };

    // The share of the scrollable height above the view, from 0 to 1.
    global.currentScrollRatio = function () {
        var height = scrollableHeight();
        if (height <= 0)
            return 0;
        var top = global.pageYOffset || scrollingElement().scrollTop || 0;
        return clampRatio(top / height);
    };

    // Pictures that finish loading change the height: keep the place.
    global.keepPlaceWhileLoading = function (images) {
        for (var i = 0; i < images.length; ++i) {
            if (!images[i].complete)
                images[i].addEventListener('load', function () { global.scrollToRatio(lastRatio); });
        }
    };

    // The page starts at the ratio its body names: the program writes the
    // editor's place there (the page runs no inline script).
    global.addEventListener('load', function () {
        global.keepPlaceWhileLoading(doc.images || []);
        var start = doc.body ? doc.body.getAttribute('data-scroll-ratio') : null;
        if (start !== null)
            global.scrollToRatio(start);
    });

    global.addEventListener('scroll', function () {
        lastRatio = global.currentScrollRatio();
        if (global.previewChannel)
            global.previewChannel.send('scrolled', lastRatio);
    });
})(this);
