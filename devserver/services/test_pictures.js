'use strict';
// Pictures for the client's notification picture cache tests: a small PNG,
// a text page, a body over the client's 5 MiB limit and a missing picture.

const PNG = Buffer.from(
  '89504e470d0a1a0a0000000d4948445200000001000000010806000000' + '1f15c4890000000d49444154789c6360000000000200015e2b6d2a0000000049454e44ae426082',
  'hex',
);

const picture = (type, body) => () => ({ status: 200, headers: { 'Content-Type': type }, body });

module.exports = {
  pages: [
    { path: '/__test/picture.png', handle: picture('image/png', PNG) },
    { path: '/__test/picture.txt', handle: picture('text/plain', 'not a picture') },
    { path: '/__test/big.png', handle: picture('image/png', Buffer.alloc(6 * 1024 * 1024, 1)) },
    { path: '/__test/missing.png', handle: () => ({ status: 404, body: 'no such picture' }) },
  ],
};
