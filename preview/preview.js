// Added to every page the preview sends: a channel back to the editor, which tells the tab to
// reload or to go to the page's new address, and hears the tab's title.
(function () {
  "use strict";
  var path = location.pathname;
  var secret = path.split("/")[1];
  var address = "ws://" + location.host + "/" + secret + "/.marlune/channel?page=" +
    encodeURIComponent(path);
  var delay = 500;
  function connect() {
    var channel = new WebSocket(address);
    channel.onopen = function () {
      delay = 500;
      channel.send(JSON.stringify({ title: document.title }));
    };
    channel.onmessage = function (event) {
      var message = JSON.parse(event.data);
      if (message.do === "reload")
        location.reload();
      else if (message.do === "go")
        location.replace(message.to);
    };
    // The editor went or the connection broke: try again, less and less often.
    channel.onclose = function () {
      setTimeout(connect, delay);
      delay = Math.min(delay * 2, 30000);
    };
  }
  connect();
})();
