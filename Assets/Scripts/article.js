// The program's script of every article page. It runs in the program's own isolated world (the
// page's own scripts never run): it tells the program when the article changes size, plays
// dictionary sounds through the program and opens and closes the optional parts of an article.
(function () {
  'use strict';
  if (window.lexiwandArticle) return;

  var host = null;
  var waiting = [];
  function post(message) {
    if (host) host.post(message);
    else waiting.push(message);
  }
  if (typeof QWebChannel === 'function' && window.qt && qt.webChannelTransport) {
    new QWebChannel(qt.webChannelTransport, function (channel) {
      host = channel.objects.host;
      waiting.splice(0).forEach(function (message) { host.post(message); });
    });
  }

  function label(name) {
    var value = getComputedStyle(document.documentElement).getPropertyValue(name).trim();
    return value.replace(/^"(.*)"$/, '$1').replace(/\\(.)/g, '$1');
  }

  // Shows or hides the parts "<prefix>0", "<prefix>1", ... that belong to one expander.
  function expandOptionalPart(expandId, optionalPrefix) {
    var icon = document.getElementById(expandId);
    var button = icon ? icon.closest('button') : null;
    var open = !(button && button.classList.contains('lexiwand-expanded'));
    for (var i = 0; ; ++i) {
      var part = document.getElementById(optionalPrefix + i);
      if (!part) break;
      part.classList.toggle('lexiwand-shown', open);
    }
    if (button) {
      button.classList.toggle('lexiwand-expanded', open);
      button.title = label(open ? '--collapse-label' : '--expand-label');
    }
  }

  document.querySelectorAll('button[data-expand-id]').forEach(function (button) {
    button.title = label('--expand-label');
  });

  document.addEventListener('click', function (event) {
    var target = event.target instanceof Element ? event.target : null;
    if (!target) return;
    var expander = target.closest('button[data-expand-id]');
    if (expander) {
      event.preventDefault();
      expandOptionalPart(expander.dataset.expandId, expander.dataset.optionalPrefix);
      return;
    }
    var link = target.closest('a[href]');
    if (link && link.href.indexOf('lexiwand://audio/') === 0) {
      event.preventDefault();
      post('play:' + link.href);
    }
  }, true);

  var root = document.getElementById('rootwrapper');
  if (root && typeof ResizeObserver === 'function') {
    new ResizeObserver(function () { post('rootWrapperSizeChanged'); }).observe(root);
  }
  window.lexiwandArticle = { expandOptionalPart: expandOptionalPart, post: post };
})();
