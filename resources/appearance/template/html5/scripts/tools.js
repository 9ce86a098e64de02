/*
 * Small helpers the program calls on the preview page.
 */
(function (global) {
    'use strict';

    var doc = global.document;

    // The text the reader selected in the preview.
    global.selectedText = function () {
        var selection = global.getSelection ? global.getSelection() : null;
        return selection ? String(selection) : '';
    };

    // Text and vertical position of every heading, in document order, for
    // jumping from the outline to the preview.
    global.headingPositions = function () {
        var result = [];
        var headings = doc.querySelectorAll('.doc-content h1, .doc-content h2, .doc-content h3, ' +
                                            '.doc-content h4, .doc-content h5, .doc-content h6');
        for (var i = 0; i < headings.length; ++i) {
            var box = headings[i].getBoundingClientRect();
            result.push({
                level: Number(headings[i].tagName.substring(1)),
                text: headings[i].textContent,
                top: Math.round(box.top + (global.pageYOffset || 0))
            });
        }
        return JSON.stringify(result);
    };

    // Scrolls the given heading (0-based, in document order) to the top.
    global.scrollToHeading = function (index) {
        var headings = doc.querySelectorAll('.doc-content h1, .doc-content h2, .doc-content h3, ' +
                                            '.doc-content h4, .doc-content h5, .doc-content h6');
        var heading = headings[Number(index)];
        if (!heading)
            return false;
        heading.scrollIntoView(true);
        return true;
    };

    // Links open outside the page: the program decides what to do with them.
    doc.addEventListener('click', function (event) {
        var node = event.target;
        while (node && node.nodeName !== 'A')
            node = node.parentNode;
        if (!node || !node.getAttribute('href') || node.getAttribute('href').charAt(0) === '#')
            return;
        if (global.previewChannel && global.previewHost) {
            event.preventDefault();
            global.previewChannel.send('linkClicked', node.href);
        }
    });
})(this);
