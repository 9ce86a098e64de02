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

    // HTML of the first range of the selection; '' without a selection.
    global.getHtmlOfSelection = function () {
        var selection = global.getSelection ? global.getSelection() : null;
        if (!selection || selection.rangeCount === 0)
            return '';
        var holder = doc.createElement('div');
        holder.appendChild(selection.getRangeAt(0).cloneContents());
        return holder.innerHTML;
    };

    var alwaysKept = ['font-family', 'font-size', 'font-weight', 'line-height', 'padding-top', 'padding-right',
                      'padding-bottom', 'padding-left', 'margin-top', 'margin-right', 'margin-bottom',
                      'margin-left', 'color', 'background-color', 'letter-spacing'];
    var neverKept = ['width', 'height', 'min-width', 'min-height', 'max-width', 'max-height', 'transform-origin',
                     'perspective-origin'];

    function inlineStyle(element, plain, isRoot) {
        var computed = global.getComputedStyle(element);
        var text = '';
        for (var i = 0; i < computed.length; ++i) {
            var name = computed[i];
            if (neverKept.indexOf(name) >= 0)
                continue;
            if (isRoot && (name === 'margin-left' || name === 'margin-right'))
                continue;
            var value = computed.getPropertyValue(name);
            if (alwaysKept.indexOf(name) < 0 && value === plain.getPropertyValue(name))
                continue;
            text += name + ': ' + value + '; ';
        }
        if (element.nodeName === 'IMG')
            text += 'max-width: 100%; ';
        element.setAttribute('style', text);
    }

    // The page content with every element's computed style written inline.
    global.getHtmlOfPageContent = function () {
        var root = doc.querySelector('.doc-content');
        if (!root)
            return '';
        var empty = doc.createElement('div');
        doc.body.appendChild(empty);
        var plain = global.getComputedStyle(empty);
        var elements = [root].concat(Array.prototype.slice.call(root.querySelectorAll('*')));
        for (var i = 0; i < elements.length; ++i)
            inlineStyle(elements[i], plain, elements[i] === root);
        doc.body.removeChild(empty);
        return root.outerHTML;
    };

    global.getBodyBackground = function () {
        return global.getComputedStyle(doc.body).backgroundColor;
    };

    function setPrintMargins(left, top, right, bottom) {
        var content = doc.querySelector('.doc-content');
        if (content) {
            content.style.margin = '0';
            content.style.padding = '0';
            // Nothing but the page's own margin follows the last line: space
            // below it would spill onto a page of its own when the text
            // nearly fills its last page.
            for (var last = content.lastElementChild; last; last = last.lastElementChild)
                last.style.marginBottom = '0';
            var wrapper = content.parentElement;
            if (wrapper && wrapper !== doc.body) {
                wrapper.style.marginBottom = '0';
                wrapper.style.paddingBottom = '0';
            }
        }
        doc.body.style.margin = '0';
        doc.body.style.paddingLeft = Math.max(Number(left) || 0, 2) + 'px';
        doc.body.style.paddingTop = Math.max(Number(top) || 0, 2) + 'px';
        doc.body.style.paddingRight = Math.max(Number(right) || 0, 2) + 'px';
        doc.body.style.paddingBottom = Math.max(Number(bottom) || 0, 2) + 'px';
        return true;
    }

    global.clearMarginsBeforePrint = function () {
        return setPrintMargins(2, 2, 2, 2);
    };

    global.setMarginsPxBeforePrint = function (left, top, right, bottom) {
        return setPrintMargins(left, top, right, bottom);
    };

    // Paper and pictures have no scroll boxes: before a page is printed or
    // captured (in a view as wide as the paper's or the picture's text), a
    // table that runs past its place (the text's width, or the inside of the
    // cell or item that holds it) is laid out as a table again and fitted
    // to its place with its cells' text wrapped, a little smaller and closer
    // (anywhere inside a word where a word alone is too wide). Tables are
    // measured outer ones first, each after the ones around it are fitted;
    // a table that fits is left as it is laid out. A code block keeps its
    // lines and wraps those that are too long. Whatever still runs past the
    // text width widens the page's contents, so that a picture taken of
    // them widens with it. Returns the width of the contents.
    function placeRight(element) {
        var place = element.parentNode;
        if (!place || place.nodeType !== 1)
            return Infinity;
        var box = place.getBoundingClientRect();
        var style = global.getComputedStyle(place);
        return box.left + place.clientLeft + place.clientWidth - (parseFloat(style.paddingRight) || 0);
    }

    function tableRight(table) {
        var box = table.getBoundingClientRect();
        var right = Math.max(box.right, box.left + table.scrollWidth);
        for (var r = 0; r < table.rows.length; ++r) {
            var cells = table.rows[r].cells;
            if (cells.length)
                right = Math.max(right, cells[cells.length - 1].getBoundingClientRect().right);
        }
        return right;
    }

    function fitTable(table) {
        table.style.display = 'table';
        table.style.overflow = 'visible';
        table.style.maxWidth = '100%';
        table.style.tableLayout = 'fixed';
        table.style.width = '100%';
        table.style.fontSize = '0.8em';
        table.style.wordWrap = 'break-word';
        table.style.wordBreak = 'break-word';
        for (var r = 0; r < table.rows.length; ++r) {
            for (var c = 0; c < table.rows[r].cells.length; ++c)
                table.rows[r].cells[c].style.padding = '0.2em 0.3em';
        }
    }

    global.fitBoxesToPaper = function () {
        var root = doc.querySelector('.doc-content') || doc.body;
        // In the order of the text: a table before the tables inside it.
        var tables = root.getElementsByTagName('table');
        var i;
        for (i = 0; i < tables.length; ++i) {
            if (tableRight(tables[i]) > placeRight(tables[i]) + 1)
                fitTable(tables[i]);
        }
        var blocks = root.getElementsByTagName('pre');
        for (i = 0; i < blocks.length; ++i) {
            if (blocks[i].scrollWidth > blocks[i].clientWidth) {
                blocks[i].style.overflow = 'visible';
                blocks[i].style.whiteSpace = 'pre-wrap';
                blocks[i].style.wordWrap = 'break-word';
                var codes = blocks[i].getElementsByTagName('code');
                for (var j = 0; j < codes.length; ++j)
                    codes[j].style.whiteSpace = 'pre-wrap';
            }
        }
        return Math.max(doc.documentElement.scrollWidth, doc.body ? doc.body.scrollWidth : 0);
    };

    // The page's blocks stand in root, or in groups of blocks in it.
    function isBlockGroup(element, root) {
        return !!element && element.parentNode === root && element.nodeName === 'DIV'
            && element.className === 'doc-group';
    }

    function flowBlockOf(element, root) {
        var block = element;
        while (block && block.parentNode !== root && !isBlockGroup(block.parentNode, root))
            block = block.parentNode;
        return isBlockGroup(block, root) ? null : block;
    }

    function previousFlowBlock(block, root) {
        if (block.previousElementSibling)
            return block.previousElementSibling;
        var group = block.parentNode;
        var previous = isBlockGroup(group, root) ? group.previousElementSibling : null;
        return previous ? previous.lastElementChild : null;
    }

    // A heading, or a box holding only a heading.
    function isHeading(element) {
        if (!element)
            return false;
        if (/^H[1-6]$/.test(element.nodeName))
            return true;
        return element.nodeName === 'DIV' && element.children.length === 1
            && /^H[1-6]$/.test(element.firstElementChild.nodeName) && !/\S/.test(
                element.textContent.replace(element.firstElementChild.textContent, ''));
    }

    // The headings right above the block, first to last.
    function headingsAbove(block, root) {
        var headings = [];
        if (!block || isHeading(block) || /^(UL|OL|TABLE|BLOCKQUOTE|PRE)$/.test(block.nodeName))
            return headings;
        for (var above = previousFlowBlock(block, root); isHeading(above); above = previousFlowBlock(above, root))
            headings.unshift(above);
        return headings;
    }

    // The headings and the block go into a box that the print does not part.
    function keepOnOnePage(headings, block) {
        var group = doc.createElement('div');
        group.style.pageBreakInside = 'avoid';
        group.style.margin = '0';
        group.style.padding = '0';
        block.parentNode.insertBefore(group, block);
        for (var i = 0; i < headings.length; ++i)
            group.appendChild(headings[i]);
        group.appendChild(block);
    }

    // Paper cannot hold a picture taller than a page: before the page is
    // printed on pages pageHeight pixels high, a picture taller than a page
    // has room for (the page less the body's padding and a line's space
    // around the picture) is made that tall, its sides in proportion, so that
    // the print moves it whole onto one page. Headings right above the block
    // that holds it go on with it: the picture leaves them their room, and
    // they and the block are kept on one page. Returns how many were made
    // smaller.
    global.fitPicturesToPages = function (pageHeight) {
        var root = doc.querySelector('.doc-content') || doc.body;
        var bodyStyle = global.getComputedStyle(doc.body);
        var room = Number(pageHeight) - (parseFloat(bodyStyle.paddingTop) || 0)
            - (parseFloat(bodyStyle.paddingBottom) || 0) - 40;
        if (!(room > 20))
            return 0;
        var pictures = root.getElementsByTagName('img');
        var fitted = 0;
        for (var i = 0; i < pictures.length; ++i) {
            var box = pictures[i].getBoundingClientRect();
            if (box.width <= 0)
                continue;
            var block = flowBlockOf(pictures[i], root);
            var headings = headingsAbove(block, root);
            var first = headings.length ? headings[0] : null;
            var pictureRoom = room;
            var firstTop = 0;
            if (first) {
                // What stands with it on the page: its headings above it,
                // the rest of its block below.
                firstTop = first.getBoundingClientRect().top
                    - (parseFloat(global.getComputedStyle(first).marginTop) || 0);
                pictureRoom = room - (box.top - firstTop) - Math.max(0, block.getBoundingClientRect().bottom - box.bottom);
                // Headings that leave the picture less than half a page
                // do not go on with it.
                if (pictureRoom < room / 2) {
                    first = null;
                    pictureRoom = room;
                }
            }
            // Its own padding and border stand around it on the page too.
            var extra = pictures[i].offsetHeight - pictures[i].clientHeight
                + (parseFloat(global.getComputedStyle(pictures[i]).paddingTop) || 0)
                + (parseFloat(global.getComputedStyle(pictures[i]).paddingBottom) || 0);
            if (box.height > pictureRoom) {
                var height = pictureRoom - extra;
                pictures[i].style.maxWidth = 'none';
                pictures[i].style.maxHeight = 'none';
                pictures[i].style.boxSizing = 'content-box';
                pictures[i].style.height = height + 'px';
                pictures[i].style.width = (box.width - extra) * height / (box.height - extra) + 'px';
                ++fitted;
            }
            // A block that is mostly the picture stays with its headings
            // where both fit on a page.
            if (first) {
                var shown = pictures[i].getBoundingClientRect();
                var blockBox = block.getBoundingClientRect();
                if (shown.height * 2 >= blockBox.height && blockBox.bottom - firstTop <= room + 1)
                    keepOnOnePage(headings, block);
            }
        }
        return fitted;
    };

    // A heading is not left at a page's foot without what follows it: each
    // run of headings goes into a box that the print does not part, with
    // room for two lines of the text below it reserved at its end (and
    // given back to that text by a negative margin, so nothing moves on
    // the page). Returns how many runs were kept so.
    global.keepHeadingsWithText = function () {
        var root = doc.querySelector('.doc-content') || doc.body;
        var all = root.querySelectorAll('h1, h2, h3, h4, h5, h6');
        var kept = 0;
        var runs = [];
        for (var i = 0; i < all.length; ++i) {
            var heading = flowBlockOf(all[i], root);
            if (!isHeading(heading) || heading.parentNode.style.pageBreakInside === 'avoid')
                continue;
            var next = heading.nextElementSibling;
            if (!next && isBlockGroup(heading.parentNode, root) && heading.parentNode.nextElementSibling)
                next = heading.parentNode.nextElementSibling.firstElementChild;
            if (isHeading(next))
                continue;
            var headings = [heading];
            for (var above = previousFlowBlock(heading, root); isHeading(above)
                 && above.parentNode.style.pageBreakInside !== 'avoid'; above = previousFlowBlock(above, root))
                headings.unshift(above);
            runs.push({headings: headings, next: next});
        }
        for (var r = 0; r < runs.length; ++r) {
            var next = runs[r].next;
            var style = next ? global.getComputedStyle(next) : global.getComputedStyle(root);
            var line = parseFloat(style.lineHeight) || 1.6 * (parseFloat(style.fontSize) || 16);
            var last = runs[r].headings[runs[r].headings.length - 1];
            var group = doc.createElement('div');
            group.style.pageBreakInside = 'avoid';
            group.style.margin = '0';
            group.style.padding = '0';
            last.parentNode.insertBefore(group, last);
            for (var h = 0; h < runs[r].headings.length; ++h)
                group.appendChild(runs[r].headings[h]);
            if (next) {
                var room = doc.createElement('div');
                room.style.height = 2 * line + 'px';
                room.style.marginTop = '0';
                room.style.marginBottom = -2 * line + 'px';
                room.style.padding = '0';
                group.appendChild(room);
            }
            ++kept;
        }
        return kept;
    };

    // A paragraph that a page's end parts keeps two lines or more on each
    // page: the engine holds to widows and orphans only where the page says
    // how many (they are inherited).
    global.keepTwoLinesEachSide = function () {
        var root = doc.querySelector('.doc-content') || doc.body;
        root.style.setProperty('orphans', '2');
        root.style.setProperty('widows', '2');
        return root.style.getPropertyValue('widows') === '2';
    };

    // The print writes each link where it is drawn, but no place of the page:
    // before it, the first letter of each element that a link of the page
    // names is made a link of its own to prefix + the element's id, which
    // marks where the element starts on paper (the rewrite of the printed
    // file turns these marks into the places the links jump to). A link to
    // an id the page lacks, or to an element without text, is no link.
    // Returns how many places were marked.
    function firstLetter(element) {
        var walker = doc.createTreeWalker(element, NodeFilter.SHOW_TEXT, null, false);
        for (var node = walker.nextNode(); node; node = walker.nextNode()) {
            var at = node.data.search(/\S/);
            if (at >= 0)
                return {node: node, at: at};
        }
        return null;
    }

    global.markLinkTargets = function (prefix) {
        var root = doc.querySelector('.doc-content') || doc.body;
        var links = root.querySelectorAll('a[href^="#"]');
        var marked = {};
        var count = 0;
        for (var i = 0; i < links.length; ++i) {
            var name = '';
            try {
                name = decodeURIComponent(links[i].getAttribute('href').substring(1));
            } catch (e) {
                name = '';
            }
            var target = name ? doc.getElementById(name) : null;
            var letter = target ? firstLetter(target) : null;
            if (!letter) {
                links[i].removeAttribute('href');
                continue;
            }
            if (marked.hasOwnProperty(name))
                continue;
            marked[name] = true;
            var start = letter.node.splitText(letter.at);
            var code = start.data.charCodeAt(0);
            start.splitText(code >= 0xD800 && code <= 0xDBFF && start.data.length > 1 ? 2 : 1);
            var mark = doc.createElement('a');
            mark.setAttribute('href', '#' + prefix + encodeURIComponent(name));
            mark.style.cssText = 'color: inherit; text-decoration: inherit; font: inherit; background: none;'
                + ' border: 0; margin: 0; padding: 0; letter-spacing: inherit;';
            start.parentNode.insertBefore(mark, start);
            mark.appendChild(start);
            ++count;
        }
        return count;
    };

    // A page break with no text or picture after it would leave a page of
    // its own at the end of the print: from the end back to the last
    // element holding any, the breaks are dropped (that element keeps one
    // before itself). Returns how many elements lost a break.
    global.dropBreaksAtTheEnd = function () {
        var root = doc.querySelector('.doc-content') || doc.body;
        var elements = root.getElementsByTagName('*');
        var dropped = 0;
        for (var i = elements.length - 1; i >= 0; --i) {
            var element = elements[i];
            var style = global.getComputedStyle(element);
            var content = /\S/.test(element.textContent)
                || element.getElementsByTagName('img').length > 0 || element.nodeName === 'IMG';
            if (style.pageBreakAfter !== 'auto' || style.getPropertyValue('break-after') === 'page') {
                element.style.pageBreakAfter = 'auto';
                element.style.setProperty('break-after', 'auto');
                ++dropped;
            }
            if (!content && (style.pageBreakBefore !== 'auto' || style.getPropertyValue('break-before') === 'page')) {
                element.style.pageBreakBefore = 'auto';
                element.style.setProperty('break-before', 'auto');
                ++dropped;
            }
            if (content)
                break;
        }
        return dropped;
    };

    // Before a picture is widened for what runs past its width: the text's
    // column stays where and as wide as it is (it would widen and, centred,
    // move right with the page, and what runs past it with it), so what runs
    // past is measured against it. Returns the room right of the column, for
    // the widened picture to keep beside what ran past.
    global.pinColumnForWidening = function () {
        var column = doc.querySelector('.wrapper') || doc.body;
        var box = column.getBoundingClientRect();
        var room = Math.max(0, doc.documentElement.clientWidth - box.right);
        column.style.boxSizing = 'border-box';
        column.style.width = box.width + 'px';
        column.style.maxWidth = 'none';
        column.style.marginLeft = box.left + 'px';
        column.style.marginRight = '0';
        return room;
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
