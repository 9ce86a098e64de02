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

    // The program ends text nodes with empty comments where the engine would
    // measure a piece of shaped text wrongly: after each run of blanks, and
    // wherever the direction of the text changes; a whole text node of one
    // direction it measures right. Where white space is kept (any computed
    // white-space but normal: pre, pre-wrap, pre-line, nowrap, set by an
    // element, a class or a style attribute) it still draws a word over the
    // blanks at the end of the node before it: there each run of blanks
    // before a mark becomes a text node of its own. The marks stay: text
    // joined into long right-to-left nodes is measured wrongly again (a
    // verse runs past its column, a span that must not wrap is taken for
    // narrower than it is and the words after it run off the page).
    var apartRounds = 0;

    function isBlank(c) {
        return c === ' ' || c === '\t' || c === '\n' || c === '\r' || c === '\f';
    }

    // Splits the blanks at the end of the text node before the mark off
    // into a node of their own, ended by a mark (so that no normalize()
    // joins them again). Answers whether it did.
    function setBlanksApart(mark) {
        var before = mark.previousSibling;
        if (!before || before.nodeType !== 3)
            return false;
        var start = before.data.length;
        while (start > 0 && isBlank(before.data.charAt(start - 1)))
            --start;
        if (start === 0 || start === before.data.length)
            return false;
        var blanks = before.splitText(start);
        blanks.parentNode.insertBefore(doc.createComment(''), blanks);
        return true;
    }

    function setBlanksApartAtMarks(roots) {
        // Each element's style is read once a round.
        var round = ++apartRounds;
        var marks = [];
        for (var r = 0; r < roots.length; ++r) {
            var root = roots[r];
            if (root.nodeType === 8) {
                if (root.data === '')
                    marks.push(root);
                continue;
            }
            if (root.nodeType !== 1 && root.nodeType !== 11)
                continue;
            var walker = doc.createTreeWalker(root, NodeFilter.SHOW_COMMENT, null, false);
            for (var node = walker.nextNode(); node; node = walker.nextNode()) {
                if (node.data === '')
                    marks.push(node);
            }
        }
        var parted = 0;
        for (var i = 0; i < marks.length; ++i) {
            var parent = marks[i].parentNode;
            if (!parent || parent.nodeType !== 1)
                continue;
            if (parent.qyApartRound !== round) {
                var style = global.getComputedStyle(parent);
                parent.qyApartRound = round;
                parent.qyKeepsWhiteSpace = !!style && style.whiteSpace !== 'normal';
            }
            if (parent.qyKeepsWhiteSpace && setBlanksApart(marks[i]))
                ++parted;
        }
        return parted;
    }

    // The whole document (or the node given); answers how many runs of
    // blanks were set apart.
    global.setBlanksApartWhereWhiteSpaceIsKept = function (root) {
        root = root || doc.querySelector('.doc-content') || doc.body;
        return root ? setBlanksApartAtMarks([root]) : 0;
    };

    // At load, and for whatever comes into the page later (a change shown
    // in place, a long page loaded in parts).
    doc.addEventListener('DOMContentLoaded', function () {
        global.setBlanksApartWhereWhiteSpaceIsKept();
        var main = doc.querySelector('.doc-content');
        if (!main || !global.MutationObserver)
            return;
        new global.MutationObserver(function (records) {
            var added = [];
            for (var k = 0; k < records.length; ++k) {
                for (var n = 0; n < records[k].addedNodes.length; ++n)
                    added.push(records[k].addedNodes[n]);
            }
            if (added.length)
                setBlanksApartAtMarks(added);
        }).observe(main, { childList: true, subtree: true });
    });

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
