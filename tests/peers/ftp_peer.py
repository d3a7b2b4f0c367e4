# FTP test peer: one user with write access to the whole root, and anonymous read-only access to
# its "pub" folder. Arguments: host port root user password passive_min passive_max
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

host, port, root, user, password, pasv_min, pasv_max = sys.argv[1:8]
authorizer = DummyAuthorizer()
authorizer.add_user(user, password, root, perm="elradfmwMT")
authorizer.add_anonymous(root + "/pub")
FTPHandler.authorizer = authorizer
FTPHandler.passive_ports = range(int(pasv_min), int(pasv_max) + 1)
FTPServer((host, int(port)), FTPHandler).serve_forever()
