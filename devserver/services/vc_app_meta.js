'use strict';
// The meta JSON of messages in the form the client reads: {"type", "data"}
// for files, replies and server notices.

// A file: the upload's id, content type, name and size, with its width and
// height and a name/value list (e.g. "duration_ms") when known.
function fileMeta({ uploadId, contentType, filename, filesize, width, height, url, items }) {
  const data = { upload_id: Number(uploadId), content_type: contentType || 'application/octet-stream', filename: filename || '', filesize: Number(filesize) || 0 };
  if (width) Object.assign(data, { width, height });
  if (url) data.url = url;
  if (items && items.length) data.meta = items.map((i) => ({ name: i.name, value: String(i.value), tag: i.tag || 0 }));
  return JSON.stringify({ type: 'file', data });
}

const replyMeta = (target) =>
  JSON.stringify({ type: 'reply', data: { message_id: target.id, message_date: target.created.toISOString() } });

const systemMeta = (type, data) => JSON.stringify({ type, data });

module.exports = { fileMeta, replyMeta, systemMeta };
